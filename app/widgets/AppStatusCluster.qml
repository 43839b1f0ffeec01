import QtQuick
import Olvo

// The header's trailing cluster: the status chip (when asked for) and the
// clock; nothing at all in a window narrower than 520.
Row {
    id: root
    property real windowWidth: 0
    property bool showStatus: false
    property int kind: 0
    property string label: ""
    property string timeText: ""
    property bool force24h: false
    visible: StatusPlacement.fits(windowWidth)
    AppStatusChip { objectName: "statusCluster.chip"; visible: root.showStatus && shown; kind: root.kind; label: root.label }
    AppClockChip { id: chip; objectName: "statusCluster.clock"; force24h: root.force24h }
    // A fixed text (tests, previews) instead of the live clock.
    Binding { target: chip; property: "timeText"; value: root.timeText; when: root.timeText !== "" }
}
