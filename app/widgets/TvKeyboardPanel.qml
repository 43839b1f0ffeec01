import QtQuick
import Olvo

// The on-screen keyboard: a display line and a grid of keys at the bottom
// centre of the screen, always laid out left to right. The cursor is drawn
// while the panel has focus.
FocusScope {
    id: root
    objectName: "tvkb-panel"
    focus: true
    property TvKeyboardPanelController panel: fallback
    TvKeyboardPanelController { id: fallback }
    readonly property real s: panel.scaleForSize(width, height)

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Dialog
    Accessible.name: panel.hint

    Keys.onPressed: (e) => { e.accepted = root.panel.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat, e.modifiers, e.text) }
    Keys.onReleased: (e) => { e.accepted = root.panel.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat, e.modifiers) }
    onActiveFocusChanged: panel.panelFocused = activeFocus

    Item {
        id: box
        width: 780 * root.s
        height: 334 * root.s
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16

        Rectangle {
            id: content
            width: 780
            height: 334
            scale: root.s
            transformOrigin: Item.TopLeft
            radius: 18
            color: Theme.surface
            border.width: 1
            border.color: Theme.outline

            Rectangle {
                id: display
                objectName: "tvkb-display"
                x: 13
                y: 13
                width: 754
                height: 48
                radius: 12
                color: Theme.raisedSurface
                property string shown: root.panel.displayText
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    spacing: 10
                    OlvoIcon {
                        visible: root.panel.icon !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        icon: root.panel.icon
                        color: Theme.mutedText
                        size: 20
                    }
                    Text {
                        objectName: "tvkb-display-text"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, 660)
                        clip: true
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                        color: root.panel.textEmpty ? Theme.mutedText : Theme.text
                        font: Theme.headline
                        text: root.panel.textEmpty ? root.panel.hint : display.shown
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 2
                        height: 24
                        color: Theme.brandAccent
                    }
                }
            }

            Column {
                x: 13
                y: display.y + display.height + 10
                spacing: 5
                Repeater {
                    model: root.panel.rows
                    Row {
                        id: rowItem
                        required property var modelData
                        required property int index
                        spacing: 5
                        Repeater {
                            model: rowItem.modelData
                            Rectangle {
                                id: keyItem
                                required property var modelData
                                required property int index
                                readonly property bool current: root.panel.panelFocused
                                    && root.panel.cursorRow === rowItem.index && root.panel.cursorCol === index
                                objectName: "tvkb-key-" + rowItem.index + "-" + index
                                width: (754 - (rowItem.modelData.length - 1) * 5) * modelData.units / 20
                                height: 46
                                radius: 10
                                color: current ? Theme.alpha(Theme.brandAccent, 0.35) : Theme.raisedSurface
                                border.width: current ? 2 : 1
                                border.color: current ? Theme.brandAccent : Theme.outline
                                Accessible.role: Accessible.Button
                                Accessible.name: modelData.label
                                Accessible.onPressAction: root.panel.tapKey(rowItem.index, index)
                                Text {
                                    visible: !keyItem.modelData.icon
                                    anchors.centerIn: parent
                                    text: keyItem.modelData.face
                                    textFormat: Text.PlainText
                                    color: keyItem.modelData.accent ? Theme.brandAccent : Theme.text
                                    font: Theme.headline
                                }
                                OlvoIcon {
                                    visible: keyItem.modelData.icon
                                    anchors.centerIn: parent
                                    // A letter's face is the text above.
                                    icon: keyItem.modelData.icon ? keyItem.modelData.face : ""
                                    color: keyItem.modelData.accent ? Theme.brandAccent : Theme.text
                                    size: 24
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: root.panel.tapKey(rowItem.index, keyItem.index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
