import QtQuick
import Olvo

// The provider status line of the playlist in use: a dot in the tone
// colour, the label in that colour, then the detail; at most two lines.
Item {
    id: line
    property string label: ""
    property string detail: ""
    property color toneColor: "transparent"
    property bool alignEnd: false
    property real windowWidth: 1280
    property real windowHeight: 820
    implicitHeight: ctl.present ? text.implicitHeight : 0
    visible: ctl.present

    PlaylistStatusLine {
        id: ctl
        alignEnd: line.alignEnd
        Component.onCompleted: update()
        function update() {
            setWindowSize(line.windowWidth, line.windowHeight)
            setStatus(line.label, line.detail, line.toneColor)
        }
    }
    onLabelChanged: ctl.update()
    onDetailChanged: ctl.update()
    onToneColorChanged: ctl.update()
    onWindowWidthChanged: ctl.update()

    Row {
        anchors.right: line.alignEnd ? parent.right : undefined
        spacing: ctl.dotGap
        width: Math.min(implicitWidth, line.width)
        Rectangle {
            y: (ctl.textSize * ctl.lineHeight - height) / 2
            width: ctl.dotDiameter
            height: width
            radius: width / 2
            color: ctl.toneColor
        }
        Text {
            id: text
            textFormat: Text.PlainText
            font.pixelSize: ctl.textSize
            font.weight: Font.DemiBold
            color: ctl.toneColor
            text: ctl.label
        }
        Text {
            width: Math.max(0, Math.min(implicitWidth, line.width - ctl.dotDiameter - 2 * ctl.dotGap - text.width))
            wrapMode: Text.Wrap
            maximumLineCount: ctl.maxLines
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: ctl.textSize
            lineHeight: ctl.lineHeight
            color: ctl.baseColor
            text: ctl.separator + ctl.detail
        }
    }
}
