import QtQuick
import Olvo

// The confirm dialog's view: header badge and title, body, what the action
// removes and keeps, then Cancel and the confirm button at the end side.
// Every line starts at the reading side, a Latin name in Arabic too.
// Keys the buttons leave go to the dialog's controller.
FocusScope {
    id: root
    focus: true
    property OlvoConfirmDialogController dialog: fallback
    OlvoConfirmDialogController { id: fallback }

    readonly property real cardWidth: Math.min(560, width - 48)
    readonly property bool sideBySide: dialog.sideBySide(cardWidth - 48)

    Keys.onPressed: (e) => { e.accepted = root.dialog.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Keys.onReleased: (e) => { e.accepted = root.dialog.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }

    Accessible.role: Accessible.Dialog
    Accessible.name: dialog.title

    component BulletBlock: Column {
        id: block
        property string heading: ""
        property var items: []
        property color tint: Theme.text
        property bool checks: false
        spacing: 6
        Text {
            width: block.width
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: block.tint
            font: Theme.label
            text: block.heading
        }
        Repeater {
            model: block.items
            Row {
                id: line
                required property string modelData
                spacing: 8
                width: block.width
                Item {
                    width: 12
                    height: 18
                    Rectangle {
                        visible: !block.checks
                        anchors.centerIn: parent
                        width: 6
                        height: 6
                        radius: 3
                        color: block.tint
                    }
                    OlvoIcon {
                        visible: block.checks
                        anchors.centerIn: parent
                        icon: "check"
                        color: block.tint
                        size: 12
                    }
                }
                Text {
                    width: line.width - 20
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font: Theme.body
                    text: line.modelData
                }
            }
        }
    }

    component DialogButton: GlowFocusCard {
        id: button
        property string label: ""
        height: Math.max(48, labelText.implicitHeight + 20)
        RepeatInertFocus.enabled: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: tapped()
        Text {
            id: labelText
            anchors.centerIn: parent
            width: parent.width - 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
            color: button.ink
            font: Theme.label
            text: button.label
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: root.cardWidth
        height: Math.min(root.height - 48, content.implicitHeight + buttons.height + 72)
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline

        Flickable {
            id: scroller
            x: 24
            y: 24
            width: card.width - 48
            height: card.height - buttons.height - 72
            contentHeight: content.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                width: scroller.width
                spacing: 14
                Row {
                    spacing: 14
                    width: content.width
                    OlvoIconBadge {
                        size: 48
                        icon: root.dialog.icon
                        tone: root.dialog.tone
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: content.width - 62
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Theme.text
                        font: Theme.title
                        text: root.dialog.title
                    }
                }
                Text {
                    objectName: "olvo-confirm-body"
                    visible: root.dialog.body !== ""
                    width: content.width
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font: Theme.body
                    lineHeight: Theme.bodyLineHeight
                    text: root.dialog.body
                }
                Grid {
                    id: lists
                    objectName: "olvo-confirm-lists"
                    visible: root.dialog.removes.length > 0 || root.dialog.keeps.length > 0
                    columns: root.sideBySide ? 2 : 1
                    columnSpacing: 16
                    rowSpacing: 12
                    width: content.width
                    readonly property real cellWidth: root.sideBySide ? (width - columnSpacing) / 2 : width
                    BulletBlock {
                        objectName: "olvo-confirm-removes"
                        visible: root.dialog.removes.length > 0
                        width: lists.cellWidth
                        heading: L10n.s.text("confirmRemovesHeader")
                        items: root.dialog.removes
                        tint: Theme.tone("danger")
                    }
                    BulletBlock {
                        objectName: "olvo-confirm-keeps"
                        visible: root.dialog.keeps.length > 0
                        width: lists.cellWidth
                        heading: L10n.s.text("confirmKeepsHeader")
                        items: root.dialog.keeps
                        tint: Theme.tone("success")
                        checks: true
                    }
                }
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            spacing: 12
            readonly property real buttonWidth: Math.min(200, (card.width - 48 - spacing) / 2)
            height: Math.max(cancelButton.height, confirmButton.height)
            DialogButton {
                id: cancelButton
                objectName: "olvo-confirm-cancel"
                width: buttons.buttonWidth
                focus: true
                label: root.dialog.cancelText
                accent: Theme.brandAccent
                background: Theme.raisedSurface
                // The row mirrors under right-to-left text, and Qt mirrors
                // its key navigation with it.
                KeyNavigation.right: confirmButton
                onTapped: root.dialog.activate(false)
            }
            DialogButton {
                id: confirmButton
                objectName: "olvo-confirm-ok"
                width: buttons.buttonWidth
                label: root.dialog.confirmText
                accent: root.dialog.confirmColor
                fillColor: root.dialog.confirmColor
                KeyNavigation.left: cancelButton
                onTapped: root.dialog.activate(true)
            }
        }
    }
}
