import QtQuick
import Olvo

// The thumbnail of a search result row: the cached picture when there is
// one, else the name's initial.
Rectangle {
    id: thumb
    property string picture: ""
    property string type: "movie"
    property var headers: ({})
    property string name: ""
    radius: 8
    color: Theme.alpha("white", 0.06)
    clip: true
    PhoneViewRules { id: rules }
    // Through the poster cache of the item's type, decoded at 96 px, no fade.
    CachedImage {
        id: image
        objectName: "phone.thumb.art"
        anchors.fill: parent
        url: thumb.picture
        type: thumb.type
        headers: thumb.headers
        decodeWidth: 96
        radius: thumb.radius
    }
    Text {
        anchors.centerIn: parent
        visible: !image.ready
        text: rules.initialOf(thumb.name)
        textFormat: Text.PlainText
        color: Theme.text
        font.family: Theme.title.family
        font.weight: Font.Black
        font.pixelSize: Math.max(12, thumb.height * 0.4)
    }
}
