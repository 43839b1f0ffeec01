import QtQuick
import Olvo

// A thin rounded track with the watched fraction filled from the start edge.
Rectangle {
    id: bar
    property real fraction: 0
    property color barColor: Theme.brandAccent
    radius: Math.min(100, height / 2)
    color: HomeV2Colors.alpha("white", 0.18)
    implicitHeight: 4
    Rectangle {
        objectName: "homeV2.progressFill"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width * Math.max(0, Math.min(1, bar.fraction))
        radius: parent.radius
        color: bar.barColor
        visible: width > 0
    }
}
