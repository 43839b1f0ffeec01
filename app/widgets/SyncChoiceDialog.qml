import QtQuick
import Olvo

// The sync screens' choice dialog: header badge and title, the optional
// body, then one card per choice. Up and Down move between the cards; OK,
// a click or a tap answers with the card; Back and Escape go to the
// dialog's controller.
FocusScope {
    id: root
    focus: true
    property SyncChoiceDialogController dialog: null

    Keys.onPressed: (e) => { e.accepted = root.dialog.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Keys.onReleased: (e) => { e.accepted = root.dialog.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }

    Accessible.role: Accessible.Dialog
    Accessible.name: dialog ? dialog.title : ""

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(480, root.width - 48)
        height: Math.min(root.height - 48, choicesColumn.implicitHeight + 40)
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline

        // The column keeps room on every side inside the scrolled area: a
        // focused card grows a little and is not cut at its edges.
        Flickable {
            anchors.fill: parent
            anchors.topMargin: 20
            anchors.bottomMargin: 20
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            contentHeight: choicesColumn.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            // Not named `content`: inside a card that name is the card's own
            // content alias, and a card as wide as that is a sliver.
            Column {
                id: choicesColumn
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 12
                topPadding: 4
                bottomPadding: 4
                spacing: 14
                Row {
                    spacing: 14
                    width: choicesColumn.width
                    OlvoIconBadge {
                        size: 48
                        icon: root.dialog ? root.dialog.icon : ""
                        tone: "info"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "sync-choice-title"
                        anchors.verticalCenter: parent.verticalCenter
                        width: choicesColumn.width - 62
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        color: Theme.text
                        font: Theme.title
                        text: root.dialog ? root.dialog.title : ""
                    }
                }
                Text {
                    objectName: "sync-choice-body"
                    visible: root.dialog !== null && root.dialog.body !== ""
                    width: choicesColumn.width
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font: Theme.body
                    text: root.dialog ? root.dialog.body : ""
                }
                Repeater {
                    id: cards
                    model: root.dialog ? root.dialog.choices : []
                    GlowFocusCard {
                        id: choiceCard
                        required property var modelData
                        required property int index
                        objectName: modelData.key
                        width: choicesColumn.width
                        height: 56
                        borderRadius: 14
                        focus: root.dialog && index === root.dialog.focusIndex
                        accent: modelData.hasColor ? modelData.color : Theme.brandAccent
                        background: Theme.raisedSurface
                        RepeatInertFocus.enabled: true
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        Accessible.onPressAction: root.dialog.activate(index)
                        KeyNavigation.up: index > 0 ? cards.itemAt(index - 1) : null
                        KeyNavigation.down: index < cards.count - 1 ? cards.itemAt(index + 1) : null
                        onTapped: root.dialog.activate(index)
                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12
                            OlvoSymbol {
                                id: choiceIcon
                                objectName: choiceCard.modelData.key + "-icon"
                                anchors.verticalCenter: parent.verticalCenter
                                icon: choiceCard.modelData.icon
                                color: choiceCard.modelData.hasColor ? choiceCard.modelData.color : Theme.secondaryText
                                font: Theme.label
                                size: 20
                            }
                            Text {
                                objectName: choiceCard.modelData.key + "-label"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - choiceIcon.width - parent.spacing
                                horizontalAlignment: Text.AlignLeft
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: choiceCard.modelData.label
                                color: choiceCard.modelData.hasColor ? choiceCard.modelData.color : Theme.text
                                font: Theme.label
                            }
                        }
                    }
                }
            }
        }
    }
}
