import QtQuick
import Olvo

// Shown while the application starts.
Rectangle {
    id: root
    color: Theme.brandBackground

    Text {
        anchors.centerIn: parent
        text: "OlvoPlayer"
        textFormat: Text.PlainText
        color: Theme.text
        font.family: "Inter"
        font.pixelSize: 48
        font.weight: Font.DemiBold
    }
}
