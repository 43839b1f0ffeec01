import QtQuick
import Olvo

// The player's "Quality" dialog over a dimmed picture: the four ceilings of
// an adaptive stream, each a focus card with its hint and a check mark on
// the current one. Auto takes the focus whatever is current. Up and Down
// walk the rows, OK or a tap picks, Back or a tap beside the card closes.
FocusScope {
    id: root
    objectName: "playerQualityPicker"
    property PlayerController controller: fallback
    PlayerController { id: fallback }
    readonly property bool open: controller.qualityPickerOpen
    visible: open
    // The picker closed: the screen takes the focus back.
    signal closed()

    onOpenChanged: {
        if (open) {
            Qt.callLater(root.focusRow, 0)
        } else {
            // A hidden picker that kept its row focused would be given the
            // keys again when the screen takes the focus back, and would
            // swallow the next Back.
            root.focus = false
            root.closed()
        }
    }
    function focusRow(order) {
        const it = rows.itemAt(order)
        if (it)
            it.forceActiveFocus()
    }
    function focusedOrder() {
        for (let i = 0; i < rows.count; ++i) {
            const it = rows.itemAt(i)
            if (it && it.activeFocus)
                return i
        }
        return -1
    }

    Keys.onPressed: (e) => {
        if (e.key === Qt.Key_Up || e.key === Qt.Key_Down) {
            const step = e.key === Qt.Key_Up ? -1 : 1
            root.focusRow(Math.max(0, Math.min(rows.count - 1, root.focusedOrder() + step)))
            e.accepted = true
        } else if (e.key === Qt.Key_Escape || e.key === Qt.Key_Back) {
            root.controller.dismissPicker()
            e.accepted = true
        }
    }

    Rectangle {
        objectName: "playerQualityBarrier"
        anchors.fill: parent
        color: Theme.alpha(root.controller.backdrop, 0.54)
        MouseArea {
            anchors.fill: parent
            onClicked: root.controller.dismissPicker()
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 320
        height: dialogBody.implicitHeight + 48
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
        MouseArea { anchors.fill: parent } // taps on the card stay on it

        Column {
            id: dialogBody
            x: 24
            y: 24
            width: card.width - 48
            spacing: 8
            Text {
                width: dialogBody.width
                textFormat: Text.PlainText
                text: "Quality"
                color: Theme.text
                font: Theme.title
                bottomPadding: 8
            }
            Repeater {
                id: rows
                model: root.controller.qualityRows
                GlowFocusCard {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "playerQualityRow" + index
                    // (Sized here: the card's own size follows its content.)
                    implicitWidth: dialogBody.width
                    implicitHeight: rowText.implicitHeight + 20
                    width: implicitWidth
                    height: implicitHeight
                    accent: Theme.brandAccent
                    // A held OK that opened the picker picks nothing.
                    RepeatInertFocus.enabled: true
                    onTapped: root.controller.pickQualityRow(row.index)
                    Column {
                        id: rowText
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.right: check.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: row.modelData.label
                            color: Theme.text
                            font: Theme.label
                        }
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: row.modelData.hint
                            color: Theme.secondaryText
                            font: Theme.caption
                        }
                    }
                    OlvoIcon {
                        id: check
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.modelData.selected
                        icon: "check"
                        color: Theme.accent
                        size: 16
                    }
                }
            }
        }
    }
}
