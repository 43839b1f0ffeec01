import QtQuick
import Olvo

// Paints a list of box shadows (HomeV2Paint's maps) behind a rounded box of
// this item's size; place it under the box, filling it.
Item {
    id: root
    property var shadows: []
    property real radius: 0

    Repeater {
        model: root.shadows
        delegate: Item {
            id: one
            required property var modelData
            anchors.fill: parent
            Rectangle {
                visible: one.modelData.blur <= 0
                anchors.fill: parent
                anchors.margins: -one.modelData.spread
                radius: root.radius + one.modelData.spread
                color: one.modelData.color
            }
            OlvoRectGlow {
                visible: one.modelData.blur > 0
                anchors.fill: parent
                glowRadius: one.modelData.blur / 2
                spread: 0
                color: one.modelData.color
                cornerRadius: root.radius + glowRadius
            }
        }
    }
}
