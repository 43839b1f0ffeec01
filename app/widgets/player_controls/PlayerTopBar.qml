import QtQuick
import Olvo

// The native players' top band: the back button, the title filling the
// free width, then the trailing controls. Laid out left to right in every
// language; the title keeps its own direction.
Item {
    id: topBar
    property var metrics: PlayerKit.metricsFor(width)
    property string title: ""
    property bool titleRightToLeft: false
    property string titleKey: ""
    property alias backButton: backSlot.data
    default property alias trailing: trailingRow.data

    height: metrics.topBarHeight
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.alpha(Theme.scrim, 0.87) }
            GradientStop { position: 1; color: Theme.alpha(Theme.scrim, 0) }
        }
    }
    Item {
        id: backSlot
        x: topBar.metrics.edgePad
        y: topBar.metrics.topPad
        width: childrenRect.width
        height: childrenRect.height
    }
    Text {
        objectName: topBar.titleKey
        anchors {
            left: backSlot.right; leftMargin: 12
            right: trailingRow.left; rightMargin: topBar.metrics.gap
            verticalCenter: backSlot.verticalCenter
        }
        // Only the alignment follows the title's direction: mirroring the
        // item would swap its anchors and leave it no width.
        horizontalAlignment: topBar.titleRightToLeft ? Text.AlignRight : Text.AlignLeft
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        text: topBar.title
        color: Theme.text
        style: Text.Raised
        styleColor: Theme.alpha(Theme.scrim, 0.5)
        font.family: Theme.title.family
        font.pixelSize: topBar.metrics.titleSize
        font.weight: Font.DemiBold
    }
    Row {
        id: trailingRow
        anchors { right: parent.right; rightMargin: topBar.metrics.edgePad; verticalCenter: backSlot.verticalCenter }
        spacing: topBar.metrics.gap
    }
}
