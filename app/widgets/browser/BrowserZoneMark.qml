import QtQuick
import Olvo

// The focused column's mark: a 3 px accent bar on the start edge and a
// light accent tint.
Item {
    id: mark
    property bool active: false
    anchors.fill: parent
    Rectangle {
        anchors.fill: parent
        color: Theme.brandAccent
        opacity: mark.active ? 0.1 : 0
        Behavior on opacity { enabled: !Motion.calm; NumberAnimation { duration: 90 } }
    }
    Rectangle {
        anchors.left: parent.left
        width: 3
        height: parent.height
        color: Theme.brandAccent
        opacity: mark.active ? 1 : 0
        Behavior on opacity { enabled: !Motion.calm; NumberAnimation { duration: 90 } }
    }
}
