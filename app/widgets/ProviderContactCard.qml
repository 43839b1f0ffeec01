import QtQuick
import Olvo

// The seller's contact card: heading, logo and store name, message, e-mail
// (read only), the WhatsApp phone action and the Telegram action. Nothing
// at all without a store name.
FocusScope {
    id: card
    property var sellerInfo: ({})
    readonly property alias controller: ctl
    // Whether the card has an action to focus (the phone or Telegram).
    readonly property bool hasActions: ctl.shown && (ctl.phone !== "" || ctl.telegram !== "")
    signal notice(string text)

    ProviderContactCardController {
        id: ctl
        sellerInfo: card.sellerInfo ? card.sellerInfo : ({})
        onNotice: (t) => card.notice(t)
    }

    visible: ctl.shown
    implicitWidth: 460
    implicitHeight: ctl.shown ? column.implicitHeight + 40 : 0

    Rectangle {
        anchors.fill: parent
        visible: ctl.shown
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    Column {
        id: column
        visible: ctl.shown
        x: 20
        y: 20
        width: card.width - 40
        spacing: 14

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            color: Theme.mutedText
            font.family: Theme.caption.family
            font.pixelSize: Theme.caption.pixelSize
            font.weight: Font.DemiBold
            font.letterSpacing: 1.2
            text: L10n.s.text("yourProvider").toUpperCase()
        }
        Row {
            spacing: 12
            Item {
                id: logoBox
                width: 44
                height: 44
                Rectangle {
                    id: logoMask
                    anchors.fill: parent
                    radius: 8
                    color: Theme.raisedSurface
                    clip: true
                    // A stored logo file, else the logo's address through the logo cache.
                    Image {
                        id: logo
                        objectName: "contact-logo"
                        anchors.fill: parent
                        asynchronous: true
                        fillMode: Image.PreserveAspectCrop
                        sourceSize.width: 88
                        sourceSize.height: 88
                        source: ctl.logoIsFile ? ctl.logoSource : ""
                        visible: status === Image.Ready
                    }
                    CachedImage {
                        id: remoteLogo
                        objectName: "contact-logo-cached"
                        anchors.fill: parent
                        visible: !ctl.logoIsFile && ready
                        url: ctl.logoIsFile ? "" : ctl.logoSource.toString()
                        type: "live"
                        decodeWidth: 88
                        decodeHeight: 88
                    }
                    Text {
                        objectName: "contact-initial"
                        anchors.centerIn: parent
                        visible: logo.status !== Image.Ready && !remoteLogo.ready
                        textFormat: Text.PlainText
                        color: Theme.brandAccent
                        font: Theme.title
                        text: ctl.initial
                    }
                }
            }
            Text {
                objectName: "contact-store-name"
                anchors.verticalCenter: parent.verticalCenter
                width: column.width - 56
                horizontalAlignment: Text.AlignLeft // a Latin name at the reading side too
                elide: Text.ElideRight
                textFormat: Text.PlainText
                color: Theme.text
                font: Theme.headline
                text: ctl.storeName
            }
        }
        Rectangle {
            visible: ctl.message !== ""
            width: column.width
            height: messageText.implicitHeight + 20
            radius: 10
            color: Theme.raisedSurface
            Text {
                id: messageText
                objectName: "contact-message"
                x: 10
                y: 10
                width: parent.width - 20
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.secondaryText
                font: Theme.body
                text: ctl.message
            }
        }
        Column {
            visible: ctl.email !== ""
            width: parent.width
            spacing: 4
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                color: Theme.mutedText
                font: Theme.caption
                text: L10n.s.text("emailOptional")
            }
            Text {
                objectName: "contact-email"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
                color: Theme.text
                font.family: "monospace"
                font.pixelSize: Theme.body.pixelSize
                text: ctl.email
            }
        }
        Text {
            visible: ctl.phone !== ""
            width: column.width
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.secondaryText
            font: Theme.caption
            text: L10n.s.text("tapToContactYourProvider")
        }
        GlowFocusCard {
            id: phoneAction
            objectName: "contact-phone"
            anchors.left: parent.left
            visible: ctl.phone !== ""
            focus: ctl.phone !== ""
            ensureVisible: true
            width: Math.min(column.width, phoneRow.implicitWidth + 28)
            height: 44
            KeyNavigation.down: telegramAction.visible ? telegramAction : null
            onTapped: ctl.openWhatsApp()
            Accessible.role: Accessible.Button
            Accessible.name: ctl.phone
            Row {
                id: phoneRow
                anchors.centerIn: parent
                spacing: 10
                OlvoIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "phone"
                    color: Theme.whatsApp
                    size: 18
                }
                Text {
                    objectName: "contact-phone-text"
                    textFormat: Text.PlainText
                    color: Theme.brandAccent
                    font.family: "monospace"
                    font.pixelSize: Theme.body.pixelSize
                    text: ctl.phone
                }
            }
        }
        GlowFocusCard {
            id: telegramAction
            objectName: "contact-telegram"
            anchors.left: parent.left
            visible: ctl.telegram !== ""
            focus: ctl.phone === "" && ctl.telegram !== ""
            ensureVisible: true
            width: Math.min(column.width, telegramRow.implicitWidth + 28)
            height: 44
            KeyNavigation.up: phoneAction.visible ? phoneAction : null
            onTapped: ctl.openTelegram()
            Accessible.role: Accessible.Button
            Accessible.name: L10n.s.text("telegramSupport")
            Row {
                id: telegramRow
                anchors.centerIn: parent
                spacing: 10
                OlvoIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "send"
                    color: Theme.telegram
                    size: 18
                }
                Text {
                    textFormat: Text.PlainText
                    color: Theme.text
                    font: Theme.label
                    text: L10n.s.text("telegramSupport")
                }
            }
        }
    }
}
