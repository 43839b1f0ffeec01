import QtQuick
import Olvo

// The large button of the browser's empty and busy screens: 320 wide,
// accent fill when primary, a white border while focused. OK and a tap
// run it.
Rectangle {
    id: button
    property string label: ""
    property bool primary: false
    // Takes focus whenever it is shown.
    property bool autofocus: false
    signal activated()

    onVisibleChanged: if (visible && autofocus) forceActiveFocus()
    Component.onCompleted: if (visible && autofocus) forceActiveFocus()

    width: 320
    height: labelText.implicitHeight + 26
    radius: 12
    activeFocusOnTab: true
    color: primary ? Theme.brandAccent : Theme.raisedSurface
    border.width: activeFocus ? 2.5 : 0
    border.color: Theme.text
    Behavior on border.width { enabled: !Motion.calm; NumberAnimation { duration: 120 } }

    Text {
        id: labelText
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: button.label
        color: button.primary ? Theme.onPrimary : Theme.text
        font.family: Theme.body.family
        font.pixelSize: 15
        font.weight: Font.Bold
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.activated()
    }
    Keys.onReturnPressed: (event) => { button.activated(); event.accepted = true }
    Keys.onEnterPressed: (event) => { button.activated(); event.accepted = true }
}
