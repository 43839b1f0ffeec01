import QtQuick
import Olvo

// A purely visual focus frame for a tile whose focus the caller tracks.
Item {
    id: root
    default property alias content: clipper.data
    property bool focused: false
    property real radius: 12
    property real focusScale: 1.0
    property bool tappable: false
    property bool calm: Motion.calm
    signal tapped()

    readonly property var look: FocusLooks.focusable(focused, calm, focusScale)

    scale: look.scale
    Behavior on scale { enabled: root.look.animMs > 0; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    OlvoRectGlow {
        anchors.fill: parent
        visible: root.look.hasGlow
        glowRadius: root.look.glowBlur / 2
        spread: 0.1
        color: root.look.glowColor
        cornerRadius: root.radius + glowRadius
    }
    Item {
        id: clipper
        anchors.fill: parent
        clip: true
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: root.look.borderWidth
        border.color: root.look.borderColor
        Behavior on border.color { enabled: root.look.animMs > 0; ColorAnimation { duration: 200 } }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.tappable
        onClicked: root.tapped()
    }
}
