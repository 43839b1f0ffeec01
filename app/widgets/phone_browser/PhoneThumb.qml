import QtQuick
import Olvo

// The thumbnail of a search result row: the cached picture when there is
// one, else the name's initial.
Rectangle {
    id: thumb
    property string picture: ""
    property string name: ""
    radius: 8
    color: Theme.alpha("white", 0.06)
    clip: true
    PhoneViewRules { id: rules }
    Image {
        id: image
        anchors.fill: parent
        visible: thumb.picture !== "" && status === Image.Ready
        source: thumb.picture
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: 96
        asynchronous: true
    }
    Text {
        anchors.centerIn: parent
        visible: !image.visible
        text: rules.initialOf(thumb.name)
        textFormat: Text.PlainText
        color: Theme.text
        font.family: Theme.title.family
        font.weight: Font.Black
        font.pixelSize: Math.max(12, thumb.height * 0.4)
    }
}
