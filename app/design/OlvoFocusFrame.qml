import QtQuick
import Olvo

// A focus ring: a thin outline at rest, a gradient band with a glow when
// focused; the framed content lifts and scales at full motion only.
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
    // Clips the framed content to the frame; off where the content keeps
    // inside it by itself (each clip draws its content apart from the rest).
    property bool clipContent: true
    property int level: Motion.level

    readonly property var motion: FocusLooks.frame(level, lift, focusScale)
    property real progress: focused ? 1 : 0
    Behavior on progress {
        id: progressAnim
        enabled: false
        NumberAnimation { duration: root.motion.durationMs; easing.type: Easing.OutCubic }
    }
    Component.onCompleted: progressAnim.enabled = true

    // The content and the ring over it lift and scale together: the ring
    // covers the content's box as drawn, so a scaled poster never sticks
    // out of its ring.
    Item {
        id: lifted
        objectName: "focusFrame.lifted"
        anchors.fill: parent
        transform: [
            Scale {
                origin.x: lifted.width / 2
                origin.y: lifted.height / 2
                xScale: 1 + (root.motion.scale - 1) * root.progress
                yScale: xScale
            },
            Translate { y: -root.motion.lift * root.progress }
        ]
        Item {
            id: inner
            objectName: "focusFrame.content"
            anchors.fill: parent
            clip: root.clipContent
        }
        // The resting outline is a border of plain geometry, nothing inside it
        // to fill; the painted band and glow (a picture the size of the frame)
        // exist only while the frame is lit (a painted item paints and uploads
        // its picture even while hidden). Their alphas grow in proportion to the
        // progress, so the picture is painted once, fully lit, and fades with
        // the progress instead of being painted anew each frame.
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            radius: root.radius
            border.width: 1
            border.color: Theme.outline
        }
        Loader {
            objectName: "focusFrame.ring"
            readonly property real bleed: 6 // the painter's room for its glow
            active: root.progress > 0
            x: -bleed
            y: -bleed
            width: root.width + 2 * bleed
            height: root.height + 2 * bleed
            opacity: root.progress
            sourceComponent: OlvoFocusRingPainter {
                baseOutline: false
                progress: 1
                color: root.color
                radius: root.radius
                ringWidth: root.ringWidth
                glow: root.glow
            }
        }
    }
}
