import QtQuick
import Olvo

// The support page: the device identity to quote to the seller and the
// seller's contact card. Laid out with the settings screens. The card's
// first action has the keys when the page opens (the back chip when the
// card has none); Up from the card reaches the back chip.
FocusScope {
    id: root
    focus: true
    // The application state the root provides; the identity and the
    // seller's contact come from it unless the caller passes them.
    property QtObject provider: typeof appProvider !== "undefined" ? appProvider : null
    property string mac: provider ? provider.deviceId : ""
    property var contact: provider ? provider.sellerContact : ({})
    property string noticeText: ""

    Rectangle { anchors.fill: parent; color: Theme.background }
    TvRouteBackHandler { id: backHandler }

    Column {
        anchors.centerIn: parent
        spacing: 16
        width: Math.min(520, root.width - 48)
        Row {
            width: parent.width
            spacing: 14
            OlvoBackChip {
                id: backChip
                objectName: "support-back"
                anchors.verticalCenter: parent.verticalCenter
                hasTap: true
                focus: !card.hasActions
                semanticLabel: L10n.s.text("settingsBack")
                KeyNavigation.down: card.hasActions ? card : null
                onTapped: if (backHandler.route) backHandler.route.close()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - backChip.width - parent.spacing
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                color: Theme.text
                font: Theme.display
                text: L10n.s.text("supportTitle")
            }
        }
        Text {
            objectName: "supportMac"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            color: Theme.text
            font: Theme.headline
            text: L10n.s.text("macLabel") + " " + root.mac
        }
        ProviderContactCard {
            id: card
            objectName: "supportContactCard"
            width: parent.width
            focus: hasActions
            KeyNavigation.up: backChip
            sellerInfo: root.contact
            onNotice: (t) => { root.noticeText = t; noticeTimer.restart() }
        }
    }

    // A plain notice at the bottom.
    Rectangle {
        id: noticeBar
        visible: root.noticeText !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: notice.implicitWidth + 32
        height: 40
        radius: 8
        color: Theme.raisedSurface
        Text {
            id: notice
            objectName: "supportNotice"
            text: root.noticeText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            color: Theme.text
            font: Theme.body
        }
    }
    Timer { id: noticeTimer; interval: 4000; onTriggered: root.noticeText = "" }
}
