import QtQuick
import Olvo

// The one-line caption under a poster title: "year · quality" in the
// caption style, then the provider tag dimmer and one size smaller. Takes
// no space when there is nothing to show.
Row {
    id: caption
    property string lead: ""
    property string tag: ""
    property real fontSize: 12
    visible: lead !== "" || tag !== ""
    height: visible ? implicitHeight : 0
    clip: true
    Text {
        text: caption.lead
        visible: text !== ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.mutedText
        font.family: Theme.caption.family
        font.pixelSize: caption.fontSize
    }
    Text {
        text: caption.tag
        visible: text !== ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.alpha(Theme.mutedText, 0.75)
        font.family: Theme.caption.family
        font.weight: Font.Medium
        font.pixelSize: caption.fontSize - 1
    }
}
