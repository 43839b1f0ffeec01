import QtQuick
import Olvo

// "Other version", "Similar title" or "Not in this playlist" in amber, from
// the reading side (a centred tile centres it).
Text {
    objectName: "library-unavailable-caption"
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    color: Theme.warning
    font.family: Theme.label.family
    font.pixelSize: Math.round(10.5)
    font.bold: true
    maximumLineCount: 1
    elide: Text.ElideRight
}
