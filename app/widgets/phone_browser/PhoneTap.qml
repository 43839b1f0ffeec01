import QtQuick
import Olvo

// The one tap surface of the phone views: a tap, a long press and a touch
// down over its whole box, and one accessible button. It takes key focus
// (PhoneLeftNav moves it and activates it); the ring in the focus colour is
// drawn only while it holds key focus, so a touch alone shows none.
Item {
    id: tap
    default property alias content: body.data
    property real radius: 24
    property bool selected: false
    property string label: ""
    // Column and role for the arrow-key policy (0 none, 1 panel, 2 pane, 3 rail).
    property int navZone: 0
    property bool navBack: false
    property bool navSheet: false
    property bool navSelected: false
    readonly property bool focused: activeFocus
    signal tapped()
    signal longPressed()
    signal tapDown()

    function activate() { tap.tapped() }
    // The menu key: what a long press does.
    function hold() { tap.longPressed() }

    activeFocusOnTab: true

    Item {
        id: body
        anchors.fill: parent
        Accessible.ignored: tap.label !== ""
    }
    MouseArea {
        anchors.fill: parent
        onPressed: tap.tapDown()
        onClicked: tap.tapped()
        onPressAndHold: tap.longPressed()
    }
    Rectangle {
        objectName: "phoneTap.ring"
        anchors.fill: parent
        radius: tap.radius
        color: "transparent"
        border.width: 2.4
        border.color: HomeV2Colors.ring(Theme.brandAccent)
        visible: tap.focused
    }
    Accessible.role: Accessible.Button
    Accessible.name: tap.label
    Accessible.focusable: true
    Accessible.focused: tap.focused
    Accessible.selected: tap.selected
    Accessible.onPressAction: tap.tapped()
}
