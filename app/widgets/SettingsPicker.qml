import QtQuick
import Olvo

// The common frame of the settings pickers: a card of at most the picker's
// width, inset 24 from the window, with the title row and the options
// (cards; wrapping chips for the language picker; switch rows with their
// indicator). A tap outside the card dismisses it. Keys the options leave
// go to the picker's controller.
FocusScope {
    id: root
    focus: true
    property SettingsPickerController picker: fallback
    SettingsPickerController { id: fallback }
    readonly property bool chips: picker.kind === SettingsPickerController.Language
    readonly property real cardWidth: Math.min(picker.maxWidth, width - 48)
    readonly property real chipWidth: 128
    readonly property real focusRoom: 6

    Keys.onPressed: (e) => { e.accepted = root.picker.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Keys.onReleased: (e) => { e.accepted = root.picker.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Accessible.role: Accessible.Dialog
    Accessible.name: picker.title

    function focusOption() {
        const it = options.itemAt(root.picker.focusIndex)
        if (it)
            it.forceActiveFocus()
    }
    Connections {
        target: root.picker
        function onFocusIndexChanged() { root.focusOption() }
        // New option items after a switch row changed: focus the same one.
        function onChanged() { Qt.callLater(root.focusOption) }
    }
    Component.onCompleted: Qt.callLater(root.focusOption)
    Binding {
        target: root.picker
        property: "columns"
        value: root.chips ? Math.max(1, Math.floor((root.cardWidth - 40 + 10) / (root.chipWidth + 10))) : 1
    }

    MouseArea { anchors.fill: parent; onClicked: root.picker.dismiss() }

    Rectangle {
        id: card
        objectName: root.picker.objectKey
        anchors.centerIn: parent
        width: root.cardWidth
        height: Math.min(root.height - 48, column.implicitHeight + 40)
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
        MouseArea { anchors.fill: parent }

        // The options scroll inside the card's padding; a focused option
        // grows a little and keeps its ring inside the view.
        Flickable {
            objectName: root.picker.kind === SettingsPickerController.Order ? "order-picker-scroll" : ""
            anchors.fill: parent
            anchors.margins: 20 - root.focusRoom
            leftMargin: root.focusRoom
            rightMargin: root.focusRoom
            topMargin: root.focusRoom
            bottomMargin: root.focusRoom
            contentHeight: column.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: column
                width: card.width - 40
                spacing: 10
                Row {
                    width: column.width
                    spacing: 12
                    OlvoSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: root.picker.icon
                        color: Theme.brandAccent
                        font.pixelSize: 22
                        size: 22
                    }
                    Text {
                        objectName: "picker-title"
                        anchors.verticalCenter: parent.verticalCenter
                        width: column.width - 40
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        text: root.picker.title
                        color: Theme.text
                        font: Theme.title
                    }
                }
                Flow {
                    width: column.width
                    spacing: 10
                    Repeater {
                        id: options
                        model: root.picker.options
                        GlowFocusCard {
                            id: option
                            required property var modelData
                            required property int index
                            objectName: modelData.key
                            width: root.chips ? root.chipWidth : column.width
                            height: root.chips ? 48 : Math.max(56, texts.implicitHeight + 24)
                            borderRadius: root.chips ? 24 : 14
                            focusedScale: 1.02
                            selected: modelData.marked
                            RepeatInertFocus.enabled: true
                            Accessible.role: modelData.isSwitch ? Accessible.CheckBox : Accessible.Button
                            Accessible.checkable: modelData.isSwitch
                            Accessible.checked: modelData.on
                            Accessible.name: modelData.label
                            Accessible.onPressAction: root.picker.choose(index)
                            onTapped: root.picker.choose(index)
                            // A chip centres its label (with the check mark
                            // when it is the current one); a card starts at
                            // its reading side.
                            Row {
                                anchors.left: root.chips ? undefined : parent.left
                                anchors.leftMargin: 14
                                anchors.horizontalCenter: root.chips ? parent.horizontalCenter : undefined
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: root.chips ? 6 : 10
                                OlvoSymbol {
                                    visible: icon !== ""
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon: option.modelData.icon
                                    color: option.modelData.danger ? Theme.tone("danger") : Theme.mutedText
                                    font.pixelSize: 18
                                    size: 18
                                }
                                Column {
                                    id: texts
                                    anchors.verticalCenter: parent.verticalCenter
                                    readonly property real room: option.width - 28 - (option.modelData.icon !== "" ? 28 : 0) - (option.modelData.isSwitch ? 50 : 0) - (option.modelData.marked ? (root.chips ? 20 : 24) : 0)
                                    width: root.chips ? Math.min(label.implicitWidth, room) : room
                                    spacing: 2
                                    OlvoLabel {
                                        id: label
                                        objectName: option.modelData.key + "-label"
                                        width: parent.width
                                        elide: Text.ElideRight
                                        maximumLineCount: root.chips ? 1 : 2
                                        wrapMode: Text.Wrap
                                        horizontalAlignment: root.chips ? Text.AlignHCenter : Text.AlignLeft
                                        label: option.modelData.label
                                        color: option.modelData.marked ? Theme.brandAccent : option.modelData.danger ? Theme.tone("danger") : Theme.text
                                        font: Theme.label
                                    }
                                    Text {
                                        visible: text !== ""
                                        width: parent.width
                                        wrapMode: Text.Wrap
                                        textFormat: Text.PlainText
                                        horizontalAlignment: Text.AlignLeft
                                        text: option.modelData.hint
                                        color: Theme.mutedText
                                        font: Theme.caption
                                    }
                                }
                                OlvoIcon {
                                    objectName: option.modelData.key + "-check"
                                    visible: option.modelData.marked
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon: "check"
                                    color: Theme.brandAccent
                                    size: root.chips ? 14 : 18
                                }
                                // The switch indicator: a 40 × 24 track with a 16 knob.
                                Rectangle {
                                    objectName: option.modelData.key + "-switch"
                                    visible: option.modelData.isSwitch
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 40; height: 24; radius: 12
                                    color: option.modelData.on ? Theme.brandAccent : Theme.alpha(Theme.text, 0.25)
                                    Accessible.ignored: true
                                    // The knob at the end when on, at the start when off.
                                    Rectangle {
                                        objectName: option.modelData.key + "-knob"
                                        width: 16; height: 16; radius: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        anchors.left: option.modelData.on ? undefined : parent.left
                                        anchors.right: option.modelData.on ? parent.right : undefined
                                        anchors.margins: 4
                                        color: Theme.text
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
