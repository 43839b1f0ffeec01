import QtQuick
import Olvo

// The tap target every home control sits in: it catches taps over its
// whole box and exposes one accessible button. It never takes key focus:
// the home screen's focus index decides what is focused and passes it in.
Item {
    id: tap
    default property alias content: body.data
    property bool focused: false
    property int node: 0
    property string label: ""
    signal tapped(int node)

    objectName: "homeV2.node." + node
    activeFocusOnTab: false

    Item {
        id: body
        anchors.fill: parent
        // With a label only the label is read out.
        Accessible.ignored: tap.label !== ""
    }
    MouseArea {
        anchors.fill: parent
        onClicked: tap.tapped(tap.node)
    }
    Accessible.role: Accessible.Button
    Accessible.name: tap.label
    Accessible.focusable: true
    Accessible.focused: tap.focused
    Accessible.selected: false
    Accessible.onPressAction: tap.tapped(tap.node)
}
