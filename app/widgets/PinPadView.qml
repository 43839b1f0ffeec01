import QtQuick
import Olvo

// The PIN pad dialog over its `pad` (a PinPad): the title, the message,
// four dots and a keypad. Digit keys type, Backspace deletes, Escape and
// Back cancel; the arrows move over the keypad and Enter presses the key
// under the focus. Every key can be tapped or clicked.
FocusScope {
    id: view
    property QtObject pad: null
    // The keypad from the top left; "back" deletes, "cancel" closes.
    readonly property var keys: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "cancel", "0", "back"]
    property int cursor: 0
    focus: true

    function press(key) {
        if (!pad)
            return
        if (key === "back")
            pad.backspace()
        else if (key === "cancel")
            pad.cancel()
        else
            pad.pressDigit(Number(key))
    }

    Keys.onPressed: (event) => {
        if (event.key >= Qt.Key_0 && event.key <= Qt.Key_9) {
            press(String(event.key - Qt.Key_0))
        } else if (event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete) {
            press("back")
        } else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            press("cancel")
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select) {
            press(keys[cursor])
        } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
            // The keypad stays left to right in every language.
            cursor = Math.max(0, Math.min(keys.length - 1, cursor + (event.key === Qt.Key_Right ? 1 : -1)))
        } else if (event.key === Qt.Key_Up) {
            cursor = cursor >= 3 ? cursor - 3 : cursor
        } else if (event.key === Qt.Key_Down) {
            cursor = cursor + 3 < keys.length ? cursor + 3 : cursor
        } else {
            return
        }
        event.accepted = true
    }

    Rectangle {
        id: card
        objectName: "pinPadCard"
        anchors.centerIn: parent
        width: 340
        height: column.implicitHeight + 48
        radius: 20
        color: Theme.raisedSurface
        border.width: 1
        border.color: Theme.outline

        Column {
            id: column
            x: 24
            y: 24
            width: card.width - 48
            spacing: 16

            Text {
                objectName: "pinPadTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.pad ? view.pad.title : ""
                textFormat: Text.PlainText
                color: Theme.text
                font: Theme.title
                wrapMode: Text.Wrap
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 14
                Repeater {
                    model: 4
                    Rectangle {
                        required property int index
                        width: 14
                        height: 14
                        radius: 7
                        color: view.pad && index < view.pad.entered ? Theme.accent : "transparent"
                        border.width: 2
                        border.color: Theme.accent
                    }
                }
            }
            Text {
                objectName: "pinPadMessage"
                width: parent.width
                height: Math.max(implicitHeight, 20)
                horizontalAlignment: Text.AlignHCenter
                text: view.pad ? view.pad.message : ""
                textFormat: Text.PlainText
                color: Theme.secondaryText
                font: Theme.body
                wrapMode: Text.Wrap
            }
            Grid {
                objectName: "pinPadKeys"
                anchors.horizontalCenter: parent.horizontalCenter
                // A number pad reads 1-2-3 from the left in every language.
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                columns: 3
                spacing: 12
                Repeater {
                    model: view.keys
                    Rectangle {
                        id: key
                        required property string modelData
                        required property int index
                        objectName: "pinKey_" + modelData
                        width: 80
                        height: 56
                        radius: 12
                        color: view.cursor === index ? Theme.alpha(Theme.accent, 0.22) : Theme.surface
                        border.width: view.cursor === index ? 2 : 1
                        border.color: view.cursor === index ? Theme.accent : Theme.outline
                        opacity: view.pad && view.pad.waiting && modelData !== "cancel" ? 0.5 : 1
                        readonly property bool symbol: modelData === "back" || modelData === "cancel"
                        Text {
                            visible: !key.symbol
                            anchors.centerIn: parent
                            text: key.modelData
                            textFormat: Text.PlainText
                            color: Theme.text
                            font: Theme.headline
                        }
                        OlvoIcon {
                            visible: key.symbol
                            anchors.centerIn: parent
                            icon: key.modelData === "back" ? "backspace" : "close"
                            color: Theme.text
                            size: 24
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                view.cursor = key.index
                                view.press(key.modelData)
                            }
                        }
                    }
                }
            }
        }
    }
}
