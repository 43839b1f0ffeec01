import QtQuick
import Olvo

// One item of the nearest StaggerGroup: it rises 4 % of its height and
// emerges from a scrim of the colour behind it.
Item {
    id: item
    property int index: 0
    property color scrimColor: Theme.background
    default property alias content: holder.data
    property var _group: null
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Component.onCompleted: {
        for (let p = item.parent; p; p = p.parent) {
            if (p.isStaggerGroup === true) {
                _group = p
                break
            }
        }
    }
    readonly property real t: _group && _group.controller.animate ? (_group.controller.progress, _group.controller.itemT(index)) : 1

    Item {
        id: holder
        width: item.width
        height: item.height
        transform: Translate { y: (1 - item.t) * 0.04 * item.height }
    }
    Rectangle {
        objectName: "stagger-scrim"
        anchors.fill: holder
        transform: Translate { y: (1 - item.t) * 0.04 * item.height }
        visible: item.t < 1
        opacity: 1 - item.t
        radius: 12
        color: item.scrimColor
    }
}
