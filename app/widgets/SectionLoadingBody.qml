import QtQuick
import Olvo

// The progress body of a load: spinner, status line, bar, step markers,
// elapsed clock and hint, extra lines. A clock tick changes only the clock
// and hint texts; the rest changes with the data.
Item {
    id: body
    property string stage: "checking"
    property double received: 0
    property double total: -1
    property double fraction: -1
    property string title: ""
    property var steps: []
    property var extraLines: []
    property string lineOverride: ""
    // The clock runs while set and starts from zero each time it is set.
    property bool running: true
    readonly property alias controller: ctl

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    SectionLoadingBodyController {
        id: ctl
        stage: body.stage
        received: body.received
        total: body.total
        fraction: body.fraction
        title: body.title
        steps: body.steps
        extraLines: body.extraLines
        lineOverride: body.lineOverride
        running: body.running
    }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 14
        width: Math.min(560, body.width > 0 ? body.width : 560)

        Item {
            width: 28
            height: 28
            anchors.horizontalCenter: parent.horizontalCenter
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 3
                border.color: Theme.alpha(Theme.accent, 0.25)
            }
            Rectangle {
                id: dot
                width: 7
                height: 7
                radius: 3.5
                color: Theme.accent
                x: parent.width / 2 - width / 2 + 10.5 * Math.cos(angle)
                y: parent.height / 2 - height / 2 + 10.5 * Math.sin(angle)
                property real angle: 0
                NumberAnimation on angle { from: 0; to: 2 * Math.PI; duration: 1100; loops: Animation.Infinite; running: body.visible }
            }
        }
        Text {
            objectName: "panel-line"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.text
            font: Theme.headline
            text: ctl.line
        }
        Rectangle {
            objectName: "panel-progress"
            visible: ctl.hasProgress
            width: parent.width - 48
            height: 4
            radius: 2
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.dim
            Rectangle {
                width: parent.width * ctl.progress
                height: parent.height
                radius: 2
                color: Theme.accent
            }
        }
        Row {
            spacing: 8
            anchors.horizontalCenter: parent.horizontalCenter
            Repeater {
                model: ctl.steps.length
                Rectangle {
                    required property int index
                    objectName: "panel-step-" + index
                    height: 8
                    radius: 4
                    width: index === ctl.stepIndex ? 18 : 8
                    color: index === ctl.stepIndex ? Theme.accent
                         : (ctl.stepIndex >= 0 && index < ctl.stepIndex ? Theme.softText : Theme.dim)
                }
            }
        }
        Text {
            objectName: "panel-elapsed"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            color: Theme.mutedText
            font: Theme.label
            text: ctl.clockText
        }
        Text {
            objectName: "panel-hint"
            visible: ctl.hint !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.secondaryText
            font: Theme.body
            text: ctl.hint
        }
        Repeater {
            model: ctl.extraLines
            Text {
                required property int index
                required property string modelData
                objectName: "panel-extra-" + index
                width: column.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.secondaryText
                font: Theme.caption
                text: modelData
            }
        }
    }
}
