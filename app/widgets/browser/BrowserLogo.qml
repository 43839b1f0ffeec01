import QtQuick
import Olvo

// A square channel logo with its letter fallback. Pictures come only
// through the app's image loader; until one is given the letter shows.
Rectangle {
    id: logo
    property string letter: "?"
    property string picture: ""
    property real size: 38
    width: size
    height: size
    radius: 0.18 * size
    color: Theme.raisedSurface
    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: logo.letter
        color: Theme.alpha(Theme.text, 0.5)
        font.family: Theme.body.family
        font.pixelSize: Math.max(1, 0.38 * logo.size)
        font.weight: Font.Bold
    }
}
