import QtQuick
import Olvo

// The pill button of the phone browser's messages: the brand colour with
// a dark label when primary, a faint white fill otherwise.
PhoneTap {
    id: pill
    property bool primary: false
    radius: 26
    width: Math.max(220, pillText.implicitWidth + 56)
    height: Math.max(52, pillText.implicitHeight + 24)
    Rectangle {
        anchors.fill: parent
        radius: 26
        color: pill.primary ? Theme.brandAccent : Theme.alpha("white", 0.08)
    }
    Text {
        id: pillText
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: pill.label
        color: pill.primary ? Theme.onPrimary : Theme.text
        font.family: Theme.label.family
        font.pixelSize: 15
        font.weight: Font.Bold
    }
}
