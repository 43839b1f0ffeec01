import QtQuick
// Only for the module's plugin: its resources hold the shaders used here.
import Qt5Compat.GraphicalEffects as Effects

// A radial gradient filling this item, centred at its middle moved by the
// offsets, with its own radii (in pixels): the effects module's
// RadialGradient (no mask, no angle) drawn with the same precompiled
// shaders, without the module's private part (see OlvoRectGlow).
Item {
    id: root
    property real horizontalOffset: 0
    property real verticalOffset: 0
    property real horizontalRadius: width
    property real verticalRadius: height
    property Gradient gradient: Gradient {
        GradientStop { position: 0; color: "white" }
        GradientStop { position: 1; color: "black" }
    }

    // The colour ramp the shader reads from the centre outwards.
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
    ShaderEffect {
        anchors.fill: parent
        // The shader's inputs, by name.
        property variant gradientImage: ramp
        property point center: Qt.point(0.5 + root.horizontalOffset / width, 0.5 + root.verticalOffset / height)
        property real horizontalRatio: root.horizontalRadius > 0 ? width / (2 * root.horizontalRadius) : width * 16384
        property real verticalRatio: root.verticalRadius > 0 ? height / (2 * root.verticalRadius) : height * 16384
        property point matrixData: Qt.point(0, 1)
        vertexShader: "qrc:/qt-project.org/imports/Qt5Compat/GraphicalEffects/shaders_ng/radialgradient.vert.qsb"
        fragmentShader: "qrc:/qt-project.org/imports/Qt5Compat/GraphicalEffects/shaders_ng/radialgradient_nomask.frag.qsb"
    }
}
