import QtQuick
import Olvo

// A page background: a dark base with two soft circular glows of the tint
// (one above the top edge, one off the bottom-left corner). The glows take
// no input; content lies on top. The sync screens keep the built-in
// colours; a page that follows the seller's theme passes its brand
// background and accent.
Rectangle {
    id: root
    property color base: Theme.background
    property color tint: Theme.accent
    color: base
    default property alias content: layer.data

    component Glow: OlvoRadialGradient {
        horizontalRadius: width / 2
        verticalRadius: height / 2
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.alpha(root.tint, 0.10) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    Item {
        anchors.fill: parent
        clip: true
        enabled: false
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        // 600 across, centred, its top 180 above the top edge.
        Glow {
            objectName: "gradient-glow-top"
            width: 600
            height: 600
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: -180
        }
        // 800 across, 220 past the left edge and 250 below the bottom.
        Glow {
            objectName: "gradient-glow-bottom"
            width: 800
            height: 800
            anchors.left: parent.left
            anchors.leftMargin: -220
            anchors.bottom: parent.bottom
            anchors.bottomMargin: -250
        }
    }
    Item {
        id: layer
        anchors.fill: parent
    }
}
