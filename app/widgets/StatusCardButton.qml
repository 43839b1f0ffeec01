import QtQuick
import Olvo

// A button of the full-screen status cards: at least 200 wide, a bold
// centred label, a white border and an accent glow while focused; the
// primary one is filled with the accent. A tap calls `tapped`.
Rectangle {
    id: button
    property string label: ""
    property bool primary: false
    property bool focused: false
    property color accent: Theme.accent
    signal tapped()

    width: Math.max(200, labelText.implicitWidth + 48)
    height: 56
    radius: 12
    color: primary ? accent : Theme.raisedSurface
    border.width: focused ? 3 : 0
    border.color: Theme.text
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.focused: focused
    Accessible.onPressAction: button.tapped()
    // The soft accent glow of the focused button: rings fading outwards
    // (drawn by the scene graph itself, so software rendering shows it too).
    Repeater {
        model: button.focused ? [10, 6, 3] : []
        Rectangle {
            required property int modelData
            z: -1
            anchors.centerIn: parent
            width: button.width + 2 * modelData
            height: button.height + 2 * modelData
            radius: button.radius + modelData
            color: Theme.alpha(button.accent, 0.10 + (10 - modelData) * 0.02)
        }
    }
    Text {
        id: labelText
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: button.label
        color: button.primary ? Theme.on(button.accent) : Theme.text
        font.family: Theme.label.family
        font.pixelSize: 18
        font.bold: true
    }
    MouseArea { anchors.fill: parent; onClicked: button.tapped() }
}
