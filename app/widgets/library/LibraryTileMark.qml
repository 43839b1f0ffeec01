import QtQuick
import Olvo

// The corner mark of a library tile: the red heart of a favourite, or the
// amber broken-link glyph of a favourite this playlist does not have.
Text {
    property bool placeholder: false
    textFormat: Text.PlainText
    text: placeholder ? "\u26D3" : "\u2665"
    color: placeholder ? Theme.warning : Theme.tone("danger")
    font.family: Theme.label.family
    font.pixelSize: 16
}
