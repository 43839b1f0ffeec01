import QtQuick
import Olvo

// The background of a full screen: the dark base with a soft glow of the
// tint from the top edge (flat on the low tier).
Rectangle {
    id: root
    default property alias content: holder.data
    property color tint: Theme.brandAccent
    property bool lowTier: Motion.lowTier
    color: Theme.background

    Item {
        anchors.fill: parent
        clip: true
        visible: !root.lowTier
        enabled: false
        OlvoRadialGradient {
            // A full-width band 360 tall starting 180 above the top edge,
            // centred on the middle of the band's top edge.
            x: 0
            y: -180
            width: root.width
            height: 360
            horizontalOffset: 0
            verticalOffset: -height / 2
            horizontalRadius: 0.9 * Math.min(width, height)
            verticalRadius: horizontalRadius
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.alpha(root.tint, 0.10) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }
    Item { id: holder; anchors.fill: parent }
}
