import QtQuick
import Olvo

// The round badge of a playlist: its initial, or an icon.
Rectangle {
    id: mono
    property string initial: ""
    property string icon: ""
    property real size: 44
    property bool active: false
    readonly property color peach: Qt.tint(Theme.brandAccent, Qt.rgba(1, 1, 1, 0.45))
    width: size
    height: size
    radius: size / 2
    border.width: active ? 1.5 : 1
    border.color: active ? Theme.alpha(Theme.brandAccent, 0.7) : Qt.rgba(1, 1, 1, 0.14)
    gradient: Gradient {
        GradientStop { position: 0; color: mono.active ? Qt.hsla(Theme.brandAccent.hslHue, 0.34, 0.20, 1) : Theme.outline }
        GradientStop { position: 1; color: mono.active ? Qt.hsla(Theme.brandAccent.hslHue, 0.45, 0.11, 1) : Theme.raisedSurface }
    }
    Text {
        visible: mono.icon === "" && mono.initial !== ""
        anchors.centerIn: parent
        textFormat: Text.PlainText
        color: mono.active ? mono.peach : Theme.text
        font.bold: true
        font.pixelSize: 0.42 * mono.size
        text: mono.initial
    }
    OlvoIcon {
        visible: mono.icon !== "" || mono.initial === ""
        anchors.centerIn: parent
        color: mono.active ? mono.peach : Theme.text
        size: 0.5 * mono.size
        icon: mono.icon !== "" ? mono.icon : "menu"
    }
}
