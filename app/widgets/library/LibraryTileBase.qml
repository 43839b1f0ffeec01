import QtQuick
import Olvo

// What every library tile shares: its item, index and focus (a tile only
// changes when its own focused flag flips), tap, long press and secondary
// click, and the focus frame around its body (or its upper part).
Item {
    id: tile
    property var item: ({})
    property int index: -1
    property int focusIndex: -1
    property var metrics: ({})
    property real cornerRadius: 12
    readonly property bool focused: focusIndex === index
    readonly property bool placeholder: item.placeholder === true
    default property alias body: frame.content
    // The framed part from the top; what `below` holds stands under it,
    // outside the frame (a phone poster's title and caption).
    property real frameHeight: height
    property alias below: belowBox.data
    signal tapped(int index)
    signal held(int index)

    Accessible.role: Accessible.Button
    Accessible.name: item.label || ""
    Accessible.onPressAction: tile.tapped(tile.index)

    OlvoFocusFrame {
        id: frame
        width: parent.width
        height: tile.frameHeight
        focused: tile.focused
        radius: tile.cornerRadius
        ringWidth: tile.metrics.focusRingWidth || 2
        lift: tile.metrics.focusLift || 0
        focusScale: tile.metrics.focusScale || 1
        clipContent: false
    }
    Item {
        id: belowBox
        y: tile.frameHeight
        width: parent.width
        height: Math.max(0, parent.height - tile.frameHeight)
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (m) => m.button === Qt.RightButton ? tile.held(tile.index) : tile.tapped(tile.index)
        onPressAndHold: (m) => { if (m.button === Qt.LeftButton) tile.held(tile.index) }
    }
}
