import QtQuick
import Olvo

// The loading line of a section tile: an indeterminate bar at full motion,
// a still bar otherwise.
Item {
    id: line
    property color lineColor: Theme.brandAccent
    property real scale_: 1
    // Phone tiles pass a fixed height of 3.
    property real fixedHeight: 0
    height: fixedHeight > 0 ? fixedHeight : Math.max(2, Math.min(4, 3 * scale_))
    clip: true

    Rectangle {
        visible: !Motion.full
        anchors.fill: parent
        color: HomeV2Colors.alpha(line.lineColor, 0.55)
    }
    Rectangle {
        id: runner
        visible: Motion.full
        height: parent.height
        width: parent.width * 0.35
        color: line.lineColor
        NumberAnimation on x {
            running: Motion.full && line.visible
            from: -runner.width
            to: line.width
            duration: 1400
            loops: Animation.Infinite
        }
    }
}
