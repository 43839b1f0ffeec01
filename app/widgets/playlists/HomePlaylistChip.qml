import QtQuick
import Olvo

// The home's playlist button: a pill with the caption and the active
// playlist's name, or a circle with the playlist count. It never takes
// focus itself: the home passes `focused`.
Item {
    id: chip
    property bool focused: false
    // 0 pill, 1 circle.
    property int mode: 0
    property string name: ""
    property int count: 0
    property string caption: ""
    property string label: ""
    property color accent: Theme.brandAccent
    signal tapped()

    readonly property bool circle: mode === 1
    readonly property bool glowOn: focused && !Motion.calm
    implicitHeight: 46
    implicitWidth: circle ? 46 : Math.min(188, pillRow.implicitWidth + 28)
    width: implicitWidth
    height: implicitHeight
    activeFocusOnTab: false

    OlvoRectGlow {
        anchors.fill: box
        visible: chip.glowOn
        glowRadius: 7
        spread: 0.07
        color: HomeV2Colors.alpha(chip.accent, 0.30)
        cornerRadius: box.radius + glowRadius
    }
    Rectangle {
        id: box
        anchors.fill: parent
        radius: height / 2
        color: chip.focused ? Theme.brandSurface
             : chip.circle ? HomeV2Colors.alpha(Theme.brandSurface, 0.70)
             : HomeV2Colors.tint(Theme.brandSurface, chip.accent, 0.14)
        border.width: chip.focused ? 2 : (chip.circle ? 1 : 1.2)
        border.color: chip.focused ? chip.accent
                    : chip.circle ? HomeV2Colors.alpha("white", 0.14)
                    : HomeV2Colors.alpha(chip.accent, 0.65)
    }

    Row {
        id: pillRow
        visible: !chip.circle
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 14
        spacing: 8
        OlvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: "\u2630"
            color: chip.accent
            size: 22
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            // As wide as the longer line, up to the pill's room (the lines
            // fill the column, so its own implicit width would be none).
            width: Math.min(Math.max(captionText.implicitWidth, nameText.implicitWidth), 188 - 28 - 30)
            Text {
                id: captionText
                objectName: "home-playlist-chip-caption"
                width: parent.width
                text: chip.caption.toUpperCase()
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.mutedText
                font.family: "Inter"
                font.pixelSize: 10
                font.weight: Font.Black
                font.letterSpacing: 1
            }
            Text {
                id: nameText
                objectName: "home-playlist-chip-name"
                width: parent.width
                text: chip.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.text
                font.family: "Inter"
                font.pixelSize: 14
                font.weight: Font.Bold
            }
        }
    }

    OlvoIcon {
        visible: chip.circle
        anchors.centerIn: parent
        icon: "\u2630"
        color: chip.focused ? chip.accent : Theme.softText
        size: 20
    }
    Rectangle {
        visible: chip.circle
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 6 - height / 2
        anchors.rightMargin: 6 - width / 2
        width: Math.max(14, countText.implicitWidth + 6)
        height: 14
        radius: 7
        color: chip.accent
        border.width: 1
        border.color: Theme.brandBackground
        Text {
            id: countText
            objectName: "home-playlist-chip-count"
            anchors.centerIn: parent
            text: String(chip.count)
            textFormat: Text.PlainText
            color: Theme.brandBackground
            font.family: "Inter"
            font.pixelSize: 9
            font.weight: Font.Black
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: chip.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: chip.label + ": " + chip.name
    Accessible.onPressAction: chip.tapped()
}
