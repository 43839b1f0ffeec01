import QtQuick
// Only for the module's plugin: its resources hold the shaders used here.
import Qt5Compat.GraphicalEffects as Effects

// A blurred, coloured rounded rectangle around this item's box: the glow of
// the effects module's RectangularGlow, drawn with the same precompiled
// shader and the same geometry. The module's own effect types import its
// private part, whose plugin brings the run-time shader compiler into the
// process (8 MB of tables for nothing shown); this item needs none of it.
Item {
    id: root
    // Pixels outside the box the glow reaches.
    property real glowRadius: 0
    // 0 to 1: how much of the glow keeps full strength near the box's edge.
    property real spread: 0
    property color color: "white"
    property real cornerRadius: glowRadius

    ShaderEffect {
        id: shader
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: root.width + 2 * root.glowRadius + 2 * cornerRadius
        height: root.height + 2 * root.glowRadius + 2 * cornerRadius
        // The shader's inputs, by name.
        property color color: root.color
        readonly property real inverseSpread: 1 - root.spread
        property real relativeSizeX: (inverseSpread * inverseSpread * root.glowRadius + 2 * cornerRadius) / width
        property real relativeSizeY: relativeSizeX * (width / height)
        property real spread: root.spread / 2
        property real cornerRadius: Math.max(0, Math.min(root.cornerRadius, Math.min(root.width, root.height) / 2 + root.glowRadius))
        fragmentShader: "qrc:/qt-project.org/imports/Qt5Compat/GraphicalEffects/shaders_ng/rectangularglow.frag.qsb"
    }
}
