import QtQuick
import Olvo

// The item options menu: the item's badge and shown name, then Play,
// Details (when asked for), the remove entry and Cancel, which holds the
// focus first. Keys the entries leave go to the controller (Back closes).
FocusScope {
    id: root
    focus: true
    property LibraryOptionsController dialog: fallback
    LibraryOptionsController { id: fallback }

    readonly property real cardWidth: Math.min(420, width - 48)

    Keys.onPressed: (e) => { e.accepted = root.dialog.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Keys.onReleased: (e) => { e.accepted = root.dialog.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }

    Accessible.role: Accessible.Dialog
    Accessible.name: dialog.title

    component OptionButton: GlowFocusCard {
        id: button
        property string icon: ""
        property string label: ""
        property color tint: Theme.text
        property bool tinted: false
        property int option: -1
        width: column.width
        height: Math.max(50, labelText.implicitHeight + 28)
        borderRadius: 12
        accent: tinted ? tint : Theme.brandAccent
        RepeatInertFocus.enabled: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: tapped()
        onTapped: root.dialog.choose(option)
        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            OlvoIcon {
                width: 24
                anchors.verticalCenter: parent.verticalCenter
                icon: button.icon
                color: button.tinted ? button.tint : Theme.mutedText
                size: 22
            }
            Text {
                id: labelText
                anchors.verticalCenter: parent.verticalCenter
                width: button.width - 70
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                text: button.label
                color: button.tinted ? button.tint : Theme.text
                font: Theme.label
            }
        }
    }

    Rectangle {
        id: card
        objectName: "library-options"
        anchors.centerIn: parent
        width: root.cardWidth
        height: Math.min(root.height - 48, column.implicitHeight + 40)
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline

        Column {
            id: column
            x: 20
            y: 20
            width: card.width - 40
            spacing: 8

            Row {
                width: column.width
                spacing: 14
                OlvoIconBadge {
                    size: 48
                    icon: root.dialog.headerIcon
                    tone: root.dialog.headerTone
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: column.width - 62
                    spacing: 2
                    Text {
                        objectName: "library-opt-title"
                        width: parent.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        // From the reading side, also for a Latin title in Arabic.
                        horizontalAlignment: Text.AlignLeft
                        text: root.dialog.title
                        color: Theme.text
                        font: Theme.title
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        text: L10n.s.text("libraryOptions")
                        color: Theme.mutedText
                        font: Theme.caption
                    }
                }
            }
            Item { width: 1; height: 10 }

            OptionButton {
                id: playEntry
                objectName: "library-opt-play"
                icon: "\u25B6"
                label: L10n.s.text("playWord")
                option: 0
                KeyNavigation.down: root.dialog.showDetails ? detailsEntry : removeEntry
            }
            OptionButton {
                id: detailsEntry
                objectName: "library-opt-details"
                visible: root.dialog.showDetails
                icon: "\u24D8"
                label: L10n.s.text("movieDetails")
                option: 1
                KeyNavigation.up: playEntry
                KeyNavigation.down: removeEntry
            }
            OptionButton {
                id: removeEntry
                objectName: "library-opt-remove"
                icon: root.dialog.removeIcon
                label: root.dialog.removeLabel
                tint: root.dialog.removeColor
                tinted: true
                option: 2
                KeyNavigation.up: root.dialog.showDetails ? detailsEntry : playEntry
                KeyNavigation.down: cancelEntry
            }
            OptionButton {
                id: cancelEntry
                objectName: "library-opt-cancel"
                focus: true
                icon: "\u2715"
                label: L10n.s.text("cancel")
                option: -1
                KeyNavigation.up: removeEntry
            }
        }
    }
}
