import QtQuick
import Olvo

// The remote-ready text field. Its controller decides when the inner text
// input is read-only (idle) or editable; keys reach the controller before
// the text input's own editing shortcuts.
FocusScope {
    id: field
    property OlvoTextController textController: null
    property string hint: ""
    property string focusedHint: ""
    property string clearTooltip: ""
    property string icon: "\u2315"
    property int maxLength: 100
    property bool active: false
    property bool directTyping: true
    property bool remoteMode: true
    property bool keepFocusWhileTyping: false
    property bool ownClear: false
    property int textInputAction: 0
    property int textCapitalization: 0
    property int inputMethodHints: Qt.ImhNone
    readonly property alias controller: ctl
    readonly property bool editing: ctl.editing
    signal textEdited(string text)
    signal submitted(string text)
    signal exit(int direction)
    signal clearRequested()

    TvSearchFieldController {
        id: ctl
        textController: field.textController
        hint: field.hint
        focusedHint: field.focusedHint
        clearTooltip: field.clearTooltip
        icon: field.icon
        maxLength: field.maxLength
        active: field.active
        directTyping: field.directTyping
        remoteMode: field.remoteMode
        keepFocusWhileTyping: field.keepFocusWhileTyping
        ownClear: field.ownClear
        textInputAction: field.textInputAction
        textCapitalization: field.textCapitalization
        availableWidth: field.width
        onTextChanged: (t) => field.textEdited(t)
        onSubmitted: (t) => field.submitted(t)
        onExit: (d) => field.exit(d)
        onClearRequested: field.clearRequested()
        onFocusRequested: input.forceActiveFocus()
    }

    implicitWidth: 320
    implicitHeight: ctl.fieldHeight > 0 ? ctl.fieldHeight : input.implicitHeight + 2 * ctl.insetV

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: ctl.radius
        color: ctl.fillColor
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus || ctl.active ? ctl.focusColor : ctl.borderColor
    }

    Item {
        id: lead
        objectName: "tvsearch-icon"
        anchors.left: parent.left
        width: ctl.iconBox
        height: parent.height
        OlvoIcon {
            anchors.centerIn: parent
            icon: ctl.icon
            color: ctl.iconColor
            size: ctl.iconSize
        }
    }

    TextInput {
        id: input
        objectName: "tvsearch-input"
        focus: true
        anchors.left: lead.right
        anchors.right: trail.left
        anchors.leftMargin: ctl.insetH
        anchors.rightMargin: ctl.insetH
        anchors.verticalCenter: parent.verticalCenter
        // Typed text and the hint start at the reading side, Latin words
        // in Arabic too.
        horizontalAlignment: TextInput.AlignLeft
        clip: true
        readOnly: ctl.readOnly
        // Qt keeps an item that holds the focus in the tab chain (and warns
        // when told otherwise): it leaves the chain once the focus has gone.
        activeFocusOnTab: ctl.inputFocusable || activeFocus
        cursorVisible: ctl.caretShown && activeFocus
        selectByMouse: ctl.caretShown
        persistentSelection: false
        color: ctl.textColor
        selectionColor: Theme.alpha(ctl.focusColor, 0.45)
        selectedTextColor: ctl.textColor
        font.pixelSize: ctl.fontSize
        font.weight: ctl.fontWeight > 0 ? ctl.fontWeight : Font.Normal
        inputMethodHints: field.inputMethodHints | Qt.ImhNoPredictiveText
            | (field.textCapitalization === 0 ? Qt.ImhNoAutoUppercase : 0)
        text: ctl.textController ? ctl.textController.text : ""
        onTextEdited: ctl.inputEdited(text, cursorPosition)
        onAccepted: ctl.inputAccepted()
        onActiveFocusChanged: ctl.focusChanged(activeFocus)
        Keys.priority: Keys.BeforeItem
        Keys.onPressed: (e) => { e.accepted = ctl.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat, e.modifiers, e.text) }
        Keys.onReleased: (e) => { e.accepted = ctl.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat, e.modifiers) }

        Text {
            objectName: "tvsearch-hint"
            anchors.fill: parent
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            visible: input.text === ""
            elide: Text.ElideRight
            // An elided right-to-left hint can come out a pixel or two wider
            // than its box: it stays inside it.
            clip: true
            textFormat: Text.PlainText
            color: ctl.hintColor
            font: input.font
            text: ctl.shownHint
        }
        TapHandler { onTapped: ctl.tapped() }
    }

    Row {
        id: trail
        anchors.right: parent.right
        height: parent.height
        Item {
            width: ctl.iconBox
            height: parent.height
            visible: ctl.keyboardIconShown
            OlvoIcon {
                anchors.centerIn: parent
                icon: "keyboard"
                color: ctl.focusColor
                size: ctl.iconSize
            }
        }
        Item {
            objectName: "tvsearch-clear"
            width: ctl.iconBox
            height: parent.height
            opacity: ctl.hasText ? 1 : 0.4
            Accessible.role: Accessible.Button
            Accessible.name: ctl.clearTooltip
            OlvoIcon {
                anchors.centerIn: parent
                icon: "close"
                color: ctl.clearColor
                size: ctl.iconSize * 0.8
            }
            MouseArea {
                anchors.fill: parent
                enabled: ctl.hasText
                onClicked: ctl.clearPressed()
            }
        }
    }

    // The controller writes text and caret; the input follows.
    Connections {
        target: ctl.textController
        function onChanged() {
            const c = ctl.textController
            if (input.text !== c.text)
                input.text = c.text
            if (input.selectionStart !== Math.min(c.selectionStart, c.selectionEnd)
                    || input.selectionEnd !== Math.max(c.selectionStart, c.selectionEnd)) {
                if (c.selectionStart === c.selectionEnd)
                    input.cursorPosition = c.selectionEnd
                else
                    input.select(c.selectionStart, c.selectionEnd)
            }
        }
    }
}
