import QtQuick
import Olvo

// The clock pill of screen headers: a clock icon and the current time.
Rectangle {
    id: root
    property bool force24h: false
    property string timeText: clockText.text
    AppClockTextController { id: clockText; force24h: root.force24h }
    height: 28
    width: row.implicitWidth + 20
    radius: height / 2
    color: Theme.surface
    border.width: 1
    border.color: Theme.outline
    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        LayoutMirroring.enabled: false
        OlvoIcon {
            icon: "clock"
            color: Theme.softText
            size: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: root.timeText
            textFormat: Text.PlainText
            color: Theme.softText
            font: Theme.label
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
    }
}
