import QtQuick
import Olvo

// A symbol handed over with a screen's data (a row's mark, a button's
// glyph): the app's own icon when the set has a drawing for it, else its
// characters as text in `font` (a word such as "DNS" or "+10").
Item {
    id: symbol
    property string icon: ""
    property color color: Theme.text
    property real size: 18
    property font font: Theme.label
    readonly property bool drawn: shape.drawn

    implicitWidth: drawn ? size : word.implicitWidth
    implicitHeight: drawn ? size : word.implicitHeight

    OlvoIcon {
        id: shape
        objectName: "symbol.icon"
        visible: shape.drawn
        anchors.centerIn: parent
        icon: symbol.icon
        color: symbol.color
        size: symbol.size
    }
    Text {
        id: word
        objectName: "symbol.text"
        visible: !shape.drawn
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: shape.drawn ? "" : symbol.icon
        color: symbol.color
        font: symbol.font
    }
}
