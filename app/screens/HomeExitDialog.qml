import QtQuick
import Olvo

// "Exit Vantu Player?": Cancel or Exit, Exit selected when it opens.
FocusScope {
    id: dialog
    objectName: "homeExitDialog"
    readonly property alias controller: ctl
    focus: true
    anchors.fill: parent

    HomeExitDialogController { id: ctl }
    function findRoute() {
        for (let p = dialog.parent; p; p = p.parent)
            if (p.navRoute !== undefined)
                return p.navRoute
        return null
    }
    Component.onCompleted: {
        ctl.route = findRoute()
        keys.forceActiveFocus()
    }

    Item {
        id: keys
        anchors.fill: parent
        focus: true
        Keys.onPressed: (e) => { e.accepted = ctl.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
        Keys.onReleased: (e) => { e.accepted = ctl.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(440, dialog.width - 48)
        height: content.implicitHeight + 48
        radius: 18
        color: Theme.brandSurface
        border.color: HomeV2Colors.alpha("white", 0.10)
        Column {
            id: content
            anchors.centerIn: parent
            width: card.width - 48
            spacing: 14
            Text {
                width: parent.width
                text: L10n.s.text("exitTitle")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: "Inter"
                font.pixelSize: 22
                font.bold: true
            }
            Text {
                width: parent.width
                text: L10n.s.text("exitConfirm")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondaryText
                font.family: "Inter"
                font.pixelSize: 15
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                Repeater {
                    model: 2
                    delegate: Rectangle {
                        required property int index
                        readonly property bool chosen: ctl.selected === index
                        objectName: index === 0 ? "homeExit.cancel" : "homeExit.exit"
                        width: label.implicitWidth + 36
                        height: 42
                        radius: 12
                        color: chosen && index === 1 ? HomeV2Colors.alpha(Theme.brandAccent, 0.16) : "transparent"
                        border.width: chosen ? 2 : 1
                        border.color: chosen ? Theme.brandAccent : HomeV2Colors.alpha("white", 0.14)
                        Behavior on border.color { ColorAnimation { duration: Motion.dur(120) } }
                        Text {
                            id: label
                            anchors.centerIn: parent
                            text: parent.index === 0 ? L10n.s.text("cancel") : L10n.s.text("exit")
                            textFormat: Text.PlainText
                            color: parent.chosen ? Theme.brandAccent : Theme.mutedText
                            font.family: "Inter"
                            font.pixelSize: 15
                            font.bold: parent.chosen
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: ctl.close(parent.index === 1)
                        }
                    }
                }
            }
        }
    }
}
