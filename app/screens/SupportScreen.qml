import QtQuick
import Olvo

// The support page: the device identity to quote to the seller and the
// seller's contact details. Laid out with the settings screens.
Rectangle {
    id: root
    color: "#0B0812"
    // The application state the root provides; the identity and the
    // seller's contact come from it unless the caller passes them.
    property QtObject provider: typeof appProvider !== "undefined" ? appProvider : null
    property string mac: provider ? provider.deviceId : ""
    property var contact: provider ? provider.sellerContact : ({})

    Column {
        anchors.centerIn: parent
        spacing: 16
        Text {
            textFormat: Text.PlainText
            color: "#F2EEFF"
            font.pixelSize: 32
            text: L10n.s.text("supportTitle")
        }
        Text {
            objectName: "supportMac"
            textFormat: Text.PlainText
            color: "#F2EEFF"
            font.pixelSize: 22
            text: L10n.s.text("macLabel") + " " + root.mac
        }
        Repeater {
            model: ["store_name", "phone", "support_email", "telegram"]
            Text {
                objectName: "supportContact_" + modelData
                required property string modelData
                visible: text !== ""
                textFormat: Text.PlainText
                color: "#C9C2E0"
                font.pixelSize: 18
                text: root.contact && root.contact[modelData] ? String(root.contact[modelData]) : ""
            }
        }
    }
}
