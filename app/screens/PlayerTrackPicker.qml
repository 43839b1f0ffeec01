import QtQuick
import Olvo

// The player's "Audio & Subtitles" dialog over a dimmed picture: an accent
// header per kind, one focus card per track in the order the controller
// gives, a check mark on the tracks playing. Up and Down walk the rows,
// OK or a tap picks, Back or a tap beside the card closes.
FocusScope {
    id: root
    objectName: "playerTrackPicker"
    property PlayerController controller: fallback
    PlayerController { id: fallback }
    readonly property bool open: controller.trackPickerOpen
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

    function rowItems() {
        const out = []
        for (let i = 0; i < rows.count; ++i) {
            const it = rows.itemAt(i)
            if (it && it.order >= 0)
                out.push(it)
        }
        return out
    }
    function focusRow(order) {
        const items = rowItems()
        if (order >= 0 && order < items.length)
            items[order].focusCard()
    }
    function focusedOrder() {
        const items = rowItems()
        for (let i = 0; i < items.length; ++i) {
            if (items[i].rowFocused)
                return i
        }
        return -1
    }

    Keys.onPressed: (e) => {
        if (e.key === Qt.Key_Up || e.key === Qt.Key_Down) {
            const at = root.focusedOrder()
            const step = e.key === Qt.Key_Up ? -1 : 1
            root.focusRow(Math.max(0, Math.min(root.rowItems().length - 1, at + step)))
            e.accepted = true
        } else if (e.key === Qt.Key_Escape || e.key === Qt.Key_Back) {
            root.controller.dismissPicker()
            e.accepted = true
        }
    }

    Rectangle {
        objectName: "playerTrackBarrier"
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
        height: Math.min(root.height - 48, dialogBody.implicitHeight + 48)
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
        MouseArea { anchors.fill: parent } // taps on the card stay on it

        Flickable {
            id: scroller
            // Room at the sides for the focused row's growth.
            x: 12
            y: 24
            width: card.width - 24
            height: card.height - 48
            contentHeight: dialogBody.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            readonly property bool flick: true

            Column {
                id: dialogBody
                x: 12
                width: scroller.width - 24
                spacing: 8
                Text {
                    width: dialogBody.width
                    textFormat: Text.PlainText
                    text: "Audio & Subtitles"
                    color: Theme.text
                    font: Theme.title
                    bottomPadding: 8
                }
                Repeater {
                    id: rows
                    model: root.controller.trackRows
                    Item {
                        id: slot
                        required property var modelData
                        readonly property int order: modelData.order
                        readonly property bool header: modelData.kind === "header"
                        width: dialogBody.width
                        height: header ? headerText.implicitHeight + 8 : rowCard.height
                        function focusCard() { rowCard.forceActiveFocus() }
                        readonly property bool rowFocused: rowCard.activeFocus
                        Text {
                            id: headerText
                            visible: slot.header
                            anchors.bottom: parent.bottom
                            textFormat: Text.PlainText
                            text: slot.modelData.label
                            color: Theme.accent
                            font: Theme.caption
                        }
                        GlowFocusCard {
                            id: rowCard
                            objectName: "playerTrackRow" + slot.order
                            visible: !slot.header
                            enabled: !slot.header
                            implicitWidth: slot.width
                            implicitHeight: 44
                            width: implicitWidth
                            height: implicitHeight
                            ensureVisible: true
                            // A held OK that opened the picker picks nothing.
                            RepeatInertFocus.enabled: true
                            accent: Theme.brandAccent
                            onTapped: root.controller.pickTrackRow(slot.order)
                            Text {
                                anchors.left: parent.left
                                anchors.leftMargin: 14
                                anchors.right: check.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: slot.modelData.label
                                color: Theme.text
                                font: Theme.label
                            }
                            OlvoIcon {
                                id: check
                                anchors.right: parent.right
                                anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                visible: slot.modelData.selected
                                icon: "check"
                                color: Theme.accent
                                size: 16
                            }
                        }
                    }
                }
            }
        }
    }
}
