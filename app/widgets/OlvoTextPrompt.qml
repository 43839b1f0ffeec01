import QtQuick
import Olvo

// The text prompt's view: title, the field (editing from the start) and
// Paste, Cancel and Done at the end side. Keys the field and buttons leave
// go to the prompt's controller.
FocusScope {
    id: root
    focus: true
    property OlvoTextPromptController prompt: fallback
    OlvoTextPromptController { id: fallback }

    Keys.onPressed: (e) => { e.accepted = root.prompt.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Keys.onReleased: (e) => { e.accepted = root.prompt.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Component.onCompleted: {
        fieldView.controller.fontSize = 16
        fieldView.controller.fieldHeight = 48
        fieldView.controller.radius = 12
        prompt.opened()
    }

    Accessible.role: Accessible.Dialog
    Accessible.name: prompt.title

    Connections {
        target: root.prompt
        function onFocusDoneRequested() { doneButton.forceActiveFocus() }
    }

    component PromptButton: GlowFocusCard {
        id: button
        property string label: ""
        width: Math.max(104, labelText.implicitWidth + 32)
        height: 44
        accent: Theme.brandAccent
        RepeatInertFocus.enabled: true
        KeyNavigation.up: fieldView
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: tapped()
        Text {
            id: labelText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 200)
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
        width: Math.min(560, root.width - 48)
        height: column.implicitHeight + 48
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline

        Column {
            id: column
            x: 24
            y: 24
            width: card.width - 48
            spacing: 18
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft // from the reading side
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.text
                font: Theme.title
                text: root.prompt.title
            }
            TvSearchField {
                id: fieldView
                objectName: "olvo-prompt-field"
                width: parent.width
                focus: true
                textController: root.prompt.textController
                hint: root.prompt.hint
                focusedHint: L10n.s.text("pressOkToType")
                clearTooltip: L10n.s.text("guideSearchClear")
                icon: "\u270E"
                maxLength: root.prompt.maxLength
                inputMethodHints: root.prompt.keyboard
                textInputAction: 1
                directTyping: true
                onSubmitted: root.prompt.done()
                onExit: (d) => root.prompt.fieldExit(d)
                Component.onCompleted: root.prompt.field = controller
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                PromptButton {
                    id: pasteButton
                    objectName: "olvo-prompt-paste"
                    // The row mirrors under right-to-left text, and Qt
                    // mirrors its key navigation with it.
                    KeyNavigation.right: cancelButton
                    label: L10n.s.text("actionPaste")
                    background: Theme.raisedSurface
                    onTapped: root.prompt.paste()
                }
                PromptButton {
                    id: cancelButton
                    objectName: "olvo-prompt-cancel"
                    KeyNavigation.right: doneButton
                    KeyNavigation.left: pasteButton
                    label: L10n.s.text("cancel")
                    background: Theme.raisedSurface
                    onTapped: root.prompt.cancel()
                }
                PromptButton {
                    id: doneButton
                    objectName: "olvo-prompt-done"
                    KeyNavigation.left: cancelButton
                    label: L10n.s.text("actionDone")
                    fillColor: Theme.brandAccent
                    onTapped: root.prompt.done()
                }
            }
        }
    }
}
