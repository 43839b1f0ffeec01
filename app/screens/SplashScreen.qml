import QtQuick

// Shown while the application starts.
Rectangle {
    id: root
    color: "#0B0812"

    Text {
        anchors.centerIn: parent
        text: "OlvoPlayer"
        textFormat: Text.PlainText
        color: "#F2EEFF"
        font.pixelSize: 48
        font.weight: Font.DemiBold
    }
}
