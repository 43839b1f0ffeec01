import QtQuick
import Olvo

// A group header of a settings list: an accent bar, the title on one line
// and a divider filling the rest. No letter spacing in right-to-left text.
Item {
    id: header
    property string title: ""
    property bool first: false
    property bool rtl: L10n.rightToLeft
    // The page's text scaling (the page caps it).
    property real textScale: 1
    implicitHeight: (first ? 4 : 22) + Math.max(24, label.implicitHeight)
    Accessible.role: Accessible.Heading
    Accessible.name: title
    Row {
        y: header.first ? 4 : 22
        width: header.width
        height: Math.max(24, label.implicitHeight)
        spacing: 10
        Rectangle { width: 3; height: 16; radius: 1.5; anchors.verticalCenter: parent.verticalCenter; color: Theme.brandAccent }
        Text {
            id: label
            objectName: "section-header-text"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, header.width - 40)
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: header.title
            color: Theme.secondaryText
            font.family: Theme.label.family
            font.pixelSize: Math.round(Theme.label.pixelSize * header.textScale)
            font.weight: Font.DemiBold
            font.letterSpacing: header.rtl ? 0 : 0.6
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, header.width - label.width - 23)
            height: 1
            color: Theme.outline
        }
    }
}
