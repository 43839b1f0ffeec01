import QtQuick
import Olvo

// The seek bar of the native VOD screen: the painted track and thumb, tap
// and drag input, and the bubble with the scrub target above the thumb.
// Laid out left to right in every language. Everything it shows comes from
// its controller; keys reach the controller through the screen.
Item {
    id: bar
    objectName: "media3vod-seekbar"
    // Null-safe reads: the controller may go before the view does.
    property SeekBarController controller: null
    readonly property SeekBarController ctl: controller
    property bool focused: false
    property color accent: Theme.brandAccent
    property real screenWidth: width
    readonly property var metrics: PlayerKit.metricsFor(screenWidth)
    readonly property bool live: (ctl?.available ?? false) && width > 0

    implicitHeight: metrics.seekRowHeight
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Accessible.role: Accessible.Slider
    Accessible.name: ctl?.accessibleName ?? ""
    Accessible.description: ctl?.valueText ?? ""
    Accessible.focusable: true
    Accessible.focused: bar.focused
    Accessible.onIncreaseAction: if (bar.ctl?.canSeek) bar.ctl.stepBy(10)
    Accessible.onDecreaseAction: if (bar.ctl?.canSeek) bar.ctl.stepBy(-10)

    SeekBarPainter {
        id: painter
        objectName: "media3vod-seekbar-painter"
        anchors.fill: parent
        controller: bar.ctl
        barFocused: bar.focused
        accent: bar.accent
        trackColor: Theme.text
        screenWidth: bar.screenWidth
    }

    // A press that never moves sideways is a tap; the first sideways move
    // turns it into a drag, whose release commits and whose cancel drops.
    MouseArea {
        id: pointer
        objectName: "media3vod-seekbar-pointer"
        anchors.fill: parent
        enabled: bar.live
        preventStealing: true
        property bool dragging: false
        property real pressX: 0
        function msAt(x) { return bar.ctl.msAt(x, width, bar.screenWidth) }
        onPressed: (mouse) => { pressX = mouse.x; dragging = false }
        onPositionChanged: (mouse) => {
            if (!dragging && mouse.x !== pressX)
                dragging = true
            if (dragging)
                bar.ctl.dragTo(msAt(mouse.x))
        }
        onReleased: (mouse) => {
            if (dragging)
                bar.ctl.dragEnd()
            else
                bar.ctl.tapAt(msAt(mouse.x))
            dragging = false
        }
        onCanceled: {
            if (dragging)
                bar.ctl.dragCancel()
            dragging = false
        }
    }

    Rectangle {
        id: bubble
        objectName: "media3vod-scrub-bubble"
        visible: (bar.ctl?.scrubbing ?? false) && bar.width > 0
        width: bubbleColumn.implicitWidth + 24
        height: bubbleColumn.implicitHeight + 12
        x: Math.max(0, Math.min(bar.width - width, painter.thumbX - width / 2))
        y: -height - 2
        radius: 10
        color: Theme.alpha(Theme.background, 0.92)
        border.color: bar.accent
        border.width: 1.5
        Accessible.ignored: true
        Column {
            id: bubbleColumn
            anchors.centerIn: parent
            Text {
                objectName: "media3vod-scrub-bubble-time"
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: bar.ctl?.bubbleTime ?? ""
                color: Theme.text
                font.family: Theme.title.family
                font.pixelSize: bar.metrics.titleSize + 3
                font.bold: true
            }
            Text {
                objectName: "media3vod-scrub-bubble-delta"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text !== ""
                textFormat: Text.PlainText
                text: bar.ctl?.bubbleDelta ?? ""
                color: bar.accent
                font.family: Theme.caption.family
                font.pixelSize: bar.metrics.timeSize
            }
        }
    }

}
