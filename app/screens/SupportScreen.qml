import QtQuick
import Olvo

// The support page: the device identity to quote to the seller and the
// seller's contact card. Laid out with the settings screens.
FocusScope {
    id: root
    // The application state the root provides; the identity and the
    // seller's contact come from it unless the caller passes them.
    property QtObject provider: typeof appProvider !== "undefined" ? appProvider : null
    property string mac: provider ? provider.deviceId : ""
    property var contact: provider ? provider.sellerContact : ({})
    property string noticeText: ""

    Rectangle { anchors.fill: parent; color: Theme.background }
    TvRouteBackHandler { }

    Column {
        anchors.centerIn: parent
        spacing: 16
        width: Math.min(520, root.width - 48)
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            color: Theme.text
            font: Theme.display
            text: L10n.s.text("supportTitle")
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
            focus: true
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
