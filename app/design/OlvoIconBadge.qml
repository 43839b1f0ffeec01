import QtQuick
import Olvo

// The tinted square behind an icon in dialogs, info and settings rows.
Item {
    id: badge
    property string icon: ""
    property string tone: "brand"
    property real size: 44
    property bool emphasis: false
    readonly property color c: Theme.tone(tone)

    width: size
    height: size

    Rectangle { id: mask; anchors.fill: parent; radius: 13 * badge.size / 44; visible: false }
    OlvoLinearGradient {
        anchors.fill: parent
        source: mask
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.alpha(badge.c, badge.emphasis ? 0.40 : 0.28) }
            GradientStop { position: 1; color: Theme.alpha(badge.c, badge.emphasis ? 0.16 : 0.10) }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: mask.radius
        color: "transparent"
        border.width: 0.5
        border.color: Theme.alpha(badge.c, 0.35)
    }
    OlvoIcon {
        objectName: "iconBadge.icon"
        anchors.centerIn: parent
        icon: badge.icon
        color: badge.c
        size: badge.size / 2
    }
}
