import QtQuick
import Olvo

// A square channel logo through the logo cache, with its letter fallback
// while there is no picture or it fails.
Rectangle {
    id: logo
    property string letter: "?"
    property string picture: ""
    property real size: 38
    width: size
    height: size
    radius: 0.18 * size
    color: Theme.raisedSurface
    CachedImage {
        id: picture
        anchors.fill: parent
        url: logo.picture
        type: "live"
        decodeWidth: ImageSources.logoMemPx()
        decodeHeight: ImageSources.logoMemPx()
        fillMode: Image.PreserveAspectFit
        radius: logo.radius
    }
    Text {
        visible: !picture.ready
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: logo.letter
        color: Theme.alpha(Theme.text, 0.5)
        font.family: Theme.body.family
        font.pixelSize: Math.max(1, 0.38 * logo.size)
        font.weight: Font.Bold
    }
}
