import QtQuick
import Olvo

// A painted gradient focus ring; the framed content lifts and scales at
// full motion only.
Item {
    id: root
    default property alias content: inner.data
    property bool focused: false
    property real radius: 12
    property color color: Theme.brandAccent
    property real ringWidth: 2
    property real lift: 0
    property real focusScale: 1.0
    property bool glow: true
    property int level: Motion.level

    readonly property var motion: FocusLooks.frame(level, lift, focusScale)
    property real progress: focused ? 1 : 0
    Behavior on progress {
        id: progressAnim
        enabled: false
        NumberAnimation { duration: root.motion.durationMs; easing.type: Easing.OutCubic }
    }
    Component.onCompleted: progressAnim.enabled = true

    Item {
        id: inner
        anchors.fill: parent
        clip: true
        transform: [
            Scale {
                origin.x: inner.width / 2
                origin.y: inner.height / 2
                xScale: 1 + (root.motion.scale - 1) * root.progress
                yScale: xScale
            },
            Translate { y: -root.motion.lift * root.progress }
        ]
    }
    OlvoFocusRingPainter {
        x: -bleed
        y: -bleed
        width: root.width + 2 * bleed
        height: root.height + 2 * bleed
        progress: root.progress
        color: root.color
        radius: root.radius
        ringWidth: root.ringWidth
        glow: root.glow
    }
}
