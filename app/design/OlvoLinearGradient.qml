import QtQuick
// Only for the module's plugin: its resources hold the shaders used here.
import Qt5Compat.GraphicalEffects as Effects

// A linear gradient from `start` to `end` (in this item's pixels), shaped
// by the alpha of `source` when one is given: the effects module's
// LinearGradient drawn with the same precompiled shaders, without the
// module's private part (see OlvoRectGlow).
Item {
    id: root
    property point start: Qt.point(0, 0)
    property point end: Qt.point(0, height)
    // An item whose alpha masks the gradient (usually an invisible shape).
    property Item source: null
    property Gradient gradient: Gradient {
        GradientStop { position: 0; color: "white" }
        GradientStop { position: 1; color: "black" }
    }

    // The colour ramp the shader reads along the gradient's direction.
    ShaderEffectSource {
        id: ramp
        sourceItem: Rectangle {
            width: 16
            height: 256
            gradient: root.gradient
            smooth: true
        }
        smooth: true
        hideSource: true
        visible: false
    }
    ShaderEffectSource {
        id: mask
        sourceItem: root.source
        smooth: true
        hideSource: true
        visible: false
    }
    ShaderEffect {
        anchors.fill: parent
        // The shader's inputs, by name.
        property variant source: ramp
        property variant maskSource: mask
        property point startPoint: Qt.point(root.start.x / width, root.start.y / height)
        readonly property real dx: root.end.x - root.start.x
        readonly property real dy: root.end.y - root.start.y
        property real l: 1 / Math.sqrt(Math.pow(dx / width, 2) + Math.pow(dy / height, 2))
        readonly property real angle: Math.atan2(dx, dy)
        property point matrixData: Qt.point(Math.sin(angle), Math.cos(angle))
        vertexShader: "qrc:/qt-project.org/imports/Qt5Compat/GraphicalEffects/shaders_ng/lineargradient.vert.qsb"
        fragmentShader: root.source
                        ? "qrc:/qt-project.org/imports/Qt5Compat/GraphicalEffects/shaders_ng/lineargradient_mask.frag.qsb"
                        : "qrc:/qt-project.org/imports/Qt5Compat/GraphicalEffects/shaders_ng/lineargradient_nomask.frag.qsb"
    }
}
