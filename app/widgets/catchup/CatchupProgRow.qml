import QtQuick
import Olvo

// One programme of a catch-up day: its time, title (and description), the
// "Now" badge and progress of the one on air, and whether it can play. A
// day's list builds many rows at once, so the row stays light: the badge and
// progress exist only on the row on air, and every text takes its width from
// the row's own width through bindings (anchors only place them), so each is
// laid out once, at its final width, when the row is made.
Item {
    id: row
    property string time: ""
    property string heading: ""
    property string detail: ""
    // 0 playable, 1 on air, 2 not yet aired, 3 outside the archive.
    property int kind: 0
    property real fraction: 0
    property bool onAir: false
    property bool focused: false
    signal tapped()

    readonly property bool dim: kind === 2 || kind === 3
    // The state icon's column at the row's end, and the text column between
    // the time and the icon.
    readonly property real iconWidth: 20
    readonly property real bodyWidth: Math.max(0, width - 12 - 104 - 8 - 8 - iconWidth - 14)

    Accessible.role: Accessible.Button
    Accessible.name: row.time + " " + row.heading
    Accessible.selected: row.focused

    Rectangle {
        anchors { fill: parent; bottomMargin: 4 }
        radius: 10
        color: row.focused ? Theme.alpha(Theme.accent, 0.14) : "transparent"
        border.width: row.focused ? 2 : row.onAir ? 1 : 0
        border.color: row.focused ? Theme.accent : Theme.alpha(Theme.accent, 0.6)
    }
    Text {
        id: timeText
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter; verticalCenterOffset: -2 }
        width: 104
        // The time starts the row on either side of a mirrored layout.
        horizontalAlignment: Text.AlignLeft
        text: row.time
        textFormat: Text.PlainText
        color: row.dim ? Theme.mutedText : Theme.secondaryText
        font.pixelSize: 12
    }
    // The title line (with the badge on air), the description under it and
    // the progress under that, centred as one block.
    Item {
        id: body
        anchors {
            left: timeText.right; leftMargin: 8
            verticalCenter: parent.verticalCenter; verticalCenterOffset: -2
        }
        width: row.bodyWidth
        readonly property real lineHeight: Math.max(title.height, row.onAir ? 18 : 0)
        height: lineHeight + (description.visible ? 2 + description.height : 0) + (row.onAir ? 2 + 3 : 0)
        Text {
            id: title
            anchors { left: parent.left; verticalCenter: parent.top; verticalCenterOffset: body.lineHeight / 2 }
            // The row on air leaves room for the badge, which follows the
            // title's words (its width never reads its own measure).
            width: row.onAir ? Math.max(0, body.width - onAirParts.badgeWidth - 8) : body.width
            horizontalAlignment: Text.AlignLeft
            text: row.heading
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: row.dim ? Theme.mutedText : row.focused ? Theme.text : Theme.softText
            font.pixelSize: Theme.label.pixelSize
            font.weight: Font.DemiBold
        }
        Text {
            id: description
            visible: row.detail.length > 0
            anchors.left: parent.left
            width: body.width
            horizontalAlignment: Text.AlignLeft
            y: body.lineHeight + 2
            text: row.detail
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.mutedText
            font.pixelSize: Theme.caption.pixelSize
        }
        Loader {
            id: onAirParts
            objectName: "catchupOnAir"
            readonly property real badgeWidth: item ? item.badgeWidth : 0
            active: row.onAir
            anchors.fill: parent
            sourceComponent: Item {
                readonly property real badgeWidth: badge.width
                Rectangle {
                    id: badge
                    anchors { left: parent.left; leftMargin: Math.min(title.implicitWidth, title.width) + 8; verticalCenter: parent.top; verticalCenterOffset: body.lineHeight / 2 }
                    width: badgeText.implicitWidth + 12
                    height: 18
                    radius: 9
                    color: Theme.accent
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: L10n.s.text("guideNow")
                        textFormat: Text.PlainText
                        color: Theme.on(Theme.accent)
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                }
                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: 3
                    radius: 1.5
                    color: Theme.surface
                    Rectangle {
                        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                        width: parent.width * row.fraction
                        radius: 1.5
                        color: Theme.accent
                    }
                }
            }
        }
    }
    OlvoIcon {
        id: stateIcon
        // At the column's end.
        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter; verticalCenterOffset: -2 }
        icon: row.kind === 2 ? "clock" : row.kind === 3 ? "lock" : "play"
        color: row.focused ? Theme.accent : row.dim ? Theme.mutedText : Theme.secondaryText
        size: 15
    }
    TapHandler { onTapped: row.tapped() }
}
