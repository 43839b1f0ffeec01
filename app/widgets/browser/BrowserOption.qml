import QtQuick
import Olvo

// One option of the browser's section picker: an icon above a label.
// Focused: lighter fill, accent border and glow. Current: accent icon and
// label with a dot under it.
Rectangle {
    id: opt
    property string icon: ""
    property string label: ""
    property bool focusedOption: false
    property bool current: false
    signal tapped()

    implicitWidth: 120
    implicitHeight: column.implicitHeight + 32
    radius: 10
    color: focusedOption ? Theme.raisedSurface : Theme.surface
    border.width: focusedOption ? 2 : 1
    border.color: focusedOption ? Theme.brandAccent : Theme.outline
    Behavior on color { enabled: !Motion.calm; ColorAnimation { duration: 100 } }

    OlvoRectGlow {
        z: -1
        anchors.fill: parent
        visible: opt.focusedOption && !Motion.calm
        glowRadius: 8
        spread: 0.1
        color: Theme.alpha(Theme.brandAccent, 0.4)
        cornerRadius: opt.radius + glowRadius
    }
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 6
        OlvoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: opt.icon
            size: 26
            color: opt.focusedOption || opt.current ? Theme.brandAccent : Theme.mutedText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: opt.label
            font.family: Theme.caption.family
            font.pixelSize: 12
            font.weight: opt.focusedOption ? Font.DemiBold : Font.Normal
            color: opt.focusedOption ? Theme.text : opt.current ? Theme.brandAccent : Theme.mutedText
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: opt.current
            width: 5
            height: 5
            radius: 2.5
            color: Theme.brandAccent
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: opt.tapped()
    }
}
