import QtQuick
import Olvo

// The player's spinner: a 44 px ring in the accent colour, stroke 3.
Item {
    id: ring
    width: 44
    height: 44
    Canvas {
        id: canvas
        anchors.fill: parent
        property color stroke: Theme.accent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 3
            ctx.strokeStyle = stroke
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - 2, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: ring.visible
        }
    }
}
