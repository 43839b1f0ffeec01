import QtQuick
import Olvo

// Plays one entrance timeline for the StaggerItems below it.
Item {
    id: group
    default property alias content: holder.data
    readonly property bool isStaggerGroup: true
    readonly property alias controller: ctl
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    StaggerGroupController { id: ctl }
    Component.onCompleted: ctl.resolve(Motion.full)
    Connections {
        target: Motion
        function onChanged() { ctl.resolve(Motion.full) }
    }
    Item { id: holder; anchors.fill: parent }
}
