import QtQuick
import Olvo

// A number that rolls to its new value at full motion and simply changes
// otherwise.
Item {
    id: root
    property int value: 0
    property font font: Theme.label
    property color color: Theme.text
    property bool rolls: Motion.full

    implicitWidth: Math.max(current.implicitWidth, previous.visible ? previous.implicitWidth : 0)
    implicitHeight: current.implicitHeight
    LayoutMirroring.enabled: false
    clip: true

    property int _shown: value
    onValueChanged: {
        if (!rolls) {
            _shown = value
            return
        }
        previous.text = String(_shown)
        _shown = value
        roll.restart()
    }

    Text {
        id: previous
        visible: roll.running
        font: root.font
        color: root.color
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
    }
    Text {
        id: current
        text: String(root._shown)
        font: root.font
        color: root.color
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
    }
    ParallelAnimation {
        id: roll
        readonly property int ms: Motion.dur(160)
        NumberAnimation { target: current; property: "y"; from: 0.4 * current.height; to: 0; duration: roll.ms; easing.type: Easing.OutCubic }
        NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: roll.ms; easing.type: Easing.OutCubic }
        NumberAnimation { target: previous; property: "y"; from: 0; to: 0.4 * previous.height; duration: roll.ms; easing.type: Easing.InCubic }
        NumberAnimation { target: previous; property: "opacity"; from: 1; to: 0; duration: roll.ms; easing.type: Easing.InCubic }
    }
}
