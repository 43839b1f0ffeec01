import QtQuick
import Olvo

// The artwork of a title without a picture: a gradient picked by the title,
// its initial and a corner icon.
Item {
    id: art
    property string title: ""
    property bool live: false
    readonly property real h: height
    readonly property string initial: HomeV2Colors.noArtInitial(title)

    // From the top-start corner to the bottom-end corner.
    OlvoLinearGradient {
        anchors.fill: parent
        readonly property bool rtl: art.LayoutMirroring.enabled
        start: Qt.point(rtl ? art.width : 0, 0)
        end: Qt.point(rtl ? 0 : art.width, art.height)
        gradient: Gradient {
            GradientStop { position: 0; color: HomeV2Colors.noArtFirst(art.title) }
            GradientStop { position: 1; color: HomeV2Colors.noArtSecond(art.title) }
        }
    }
    Text {
        objectName: "homeV2.noArtInitial"
        anchors.centerIn: parent
        visible: art.initial !== ""
        text: art.initial
        textFormat: Text.PlainText
        color: HomeV2Colors.alpha("white", 0.13)
        font.family: "Inter"
        font.weight: Font.Bold
        font.pixelSize: Math.max(1, 0.62 * art.h)
        lineHeight: 1.0
        wrapMode: Text.NoWrap
    }
    OlvoIcon {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 0.08 * art.h
        anchors.rightMargin: 0.08 * art.h
        icon: art.live ? "\u{1F4FA}" : "\u{1F39E}"
        color: HomeV2Colors.alpha("white", 0.38)
        size: Math.max(0.13 * art.h, 14)
    }
}
