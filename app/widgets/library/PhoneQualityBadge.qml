import QtQuick
import Olvo

// A small quality label ("4K", "FHD", "HD", "RAW") on a faint box.
Rectangle {
    id: root
    property string text: ""
    width: label.implicitWidth + 12
    height: label.implicitHeight + 4
    radius: 6
    color: Theme.alpha(Theme.text, 0.09)
    border.width: 1
    border.color: Theme.alpha(Theme.text, 0.16)
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.text
        color: Theme.text
        font.family: Theme.label.family
        font.pixelSize: Math.round(10.5)
        font.bold: true
        font.letterSpacing: 0.4
    }
}
