import QtQuick
import Olvo

// A channel logo in a rounded square, or the name's initial.
Rectangle {
    id: root
    property string logoUrl: ""
    property string name: ""
    property real size: 48
    width: size
    height: size
    radius: 0.22 * size
    color: Theme.surface
    CachedImage {
        id: picture
        anchors.fill: parent
        visible: root.logoUrl.length > 0
        url: root.logoUrl
        type: "live"
        decodeWidth: ImageSources.logoMemPx()
        decodeHeight: ImageSources.logoMemPx()
        fillMode: Image.PreserveAspectFit
        radius: root.radius
    }
    Text {
        anchors.centerIn: parent
        visible: root.logoUrl.length === 0 || picture.failed
        textFormat: Text.PlainText
        text: root.name.trim().length > 0 ? root.name.trim().charAt(0).toUpperCase() : "?"
        color: Theme.alpha(Theme.text, 0.54)
        font.family: Theme.title.family
        font.bold: true
        font.pixelSize: 0.38 * root.size
    }
}
