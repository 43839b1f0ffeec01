import QtQuick
import Olvo

// The red live badge: a white dot and the text.
Rectangle {
    id: pill
    property string text: L10n.s.text("liveBadge")
    width: row.implicitWidth + 20
    height: row.implicitHeight + 8
    radius: height / 2
    color: Theme.alpha(Theme.tone("danger"), 0.92)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: Theme.text
        }
        Text {
            textFormat: Text.PlainText
            text: pill.text
            color: Theme.text
            font.family: Theme.label.family
            font.pixelSize: 11
            font.bold: true
            font.letterSpacing: 1
        }
    }
}
