import QtQuick
import Olvo

// The page background of the sync and continue-watching screens: the dark
// surface with two soft accent glows (one above the top edge, one off the
// bottom-start corner). The glows take no input; content lies on top.
Rectangle {
    id: root
    color: Theme.background
    default property alias content: layer.data

    Item {
        anchors.fill: parent
        clip: true
        enabled: false
        Rectangle {
            objectName: "gradient-glow-top"
            width: 600
            height: 600
            radius: 300
            x: (root.width - width) / 2
            y: -180
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 0.5; color: Theme.alpha(Theme.accent, 0.10) }
                GradientStop { position: 1.0; color: "transparent" }
            }
        }
        Rectangle {
            objectName: "gradient-glow-bottom"
            width: 800
            height: 800
            radius: 400
            x: -220
            y: root.height - height + 250
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 0.5; color: Theme.alpha(Theme.accent, 0.10) }
                GradientStop { position: 1.0; color: "transparent" }
            }
        }
    }
    Item {
        id: layer
        anchors.fill: parent
    }
}
