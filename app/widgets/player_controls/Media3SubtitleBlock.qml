import QtQuick
import Olvo

// The lines of one cue in the user's subtitle style: each line centred in
// its own direction, at most three wrapped rows, outlined, or on a dark box.
Item {
    id: block
    property string cue: ""
    property real fontPx: 22
    property color textColor: Theme.text
    property bool box: true
    property real maxWidth: 800

    readonly property var lines: SubtitleKit.lines(cue)
    readonly property real padX: box ? 0.35 * fontPx : 0
    readonly property real padY: box ? 0.12 * fontPx : 0
    visible: lines.length > 0
    implicitWidth: stack.width + 2 * padX
    implicitHeight: stack.height + 2 * padY
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        objectName: "media3-subtitle-box"
        anchors.fill: parent
        visible: block.box
        radius: 8
        color: Theme.alpha(Theme.scrim, 0.7)
    }
    Column {
        id: stack
        x: block.padX
        y: block.padY
        Repeater {
            model: block.lines
            Item {
                id: line
                required property string modelData
                required property int index
                readonly property bool rtl: SubtitleKit.isRtlLine(modelData)
                // A direction mark first, so each line runs its own way.
                readonly property string shown: (rtl ? "\u200F" : "\u200E") + modelData
                anchors.horizontalCenter: parent.horizontalCenter
                width: rowText.width
                height: rowText.height
                // Outline: four diagonal copies, then a soft halo (without the box).
                Repeater {
                    model: block.box ? [] : [[-1.5, -1.5], [1.5, -1.5], [-1.5, 1.5], [1.5, 1.5]]
                    Text {
                        required property var modelData
                        x: modelData[0]
                        y: modelData[1]
                        width: rowText.width
                        text: line.shown
                        textFormat: Text.PlainText
                        wrapMode: rowText.wrapMode
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        lineHeight: 1.25
                        font: rowText.font
                        color: Theme.scrim
                    }
                }
                Text {
                    id: rowText
                    objectName: "media3-subtitle-line-" + line.index
                    property bool rightToLeft: line.rtl
                    width: Math.min(implicitWidth, block.maxWidth - 2 * block.padX)
                    text: line.shown
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    lineHeight: 1.25
                    color: block.textColor
                    style: block.box ? Text.Normal : Text.Outline
                    styleColor: Theme.alpha(Theme.scrim, block.box ? 0.6 : 0.87)
                    font.family: Theme.body.family
                    font.pixelSize: block.fontPx
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
