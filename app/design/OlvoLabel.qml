import QtQuick
import Olvo

// A label that may carry a symbol ("▶  Watch Now", "← → to choose",
// "A → Z"): set `label`, not `text`. Its symbols are drawn with the app's
// own icons in the label's colour and size, inline where the text puts
// them, so nothing depends on the fonts a machine has; a label without one
// is plain text. A label with a symbol is laid out as rich text, which does
// not elide: give it the room it needs.
Text {
    id: root
    property string label: ""
    readonly property bool glyphs: Glyphs.hasSymbol(label)
    textFormat: glyphs ? Text.RichText : Text.PlainText
    text: glyphs ? Glyphs.styled(label, color, font.pixelSize) : label
    Accessible.name: label
}
