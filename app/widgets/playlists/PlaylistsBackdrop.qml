import QtQuick
import Olvo

// The page behind the playlist screens: the dark page colour with a soft
// glow of the brand accent beyond the top edge, towards the start side.
Rectangle {
    id: backdrop
    color: Theme.background
    OlvoRadialGradient {
        anchors.fill: parent
        horizontalOffset: (L10n.rightToLeft ? 0.3 : -0.3) * width
        verticalOffset: -0.55 * height
        horizontalRadius: width * 0.8
        verticalRadius: height * 0.9
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.alpha(Theme.brandAccent, 0.14) }
            GradientStop { position: 0.45; color: Theme.alpha(Theme.brandAccent, 0.05) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
