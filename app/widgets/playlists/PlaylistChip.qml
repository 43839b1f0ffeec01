import QtQuick
import Olvo

// A small pill of a playlist card: optional icon or dot, then the text.
Rectangle {
    id: chip
    property string text: ""
    property color textColor: Theme.softText
    property color tint: textColor
    property string icon: ""
    property bool dot: false
    property color dotColor: textColor
    property real textSize: 11
    property bool leftToRight: false
    implicitWidth: row.implicitWidth + 16
    implicitHeight: textSize + 12
    radius: height / 2
    color: Theme.alpha(tint, 0.13)
    border.width: 1
    border.color: Theme.alpha(tint, 0.38)
    LayoutMirroring.enabled: leftToRight ? false : undefined
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle {
            visible: chip.dot
            anchors.verticalCenter: parent.verticalCenter
            width: (chip.textSize + 1) * 0.55
            height: width
            radius: width / 2
            color: chip.dotColor
        }
        OlvoIcon {
            visible: chip.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            color: chip.textColor
            size: chip.textSize + 2
            icon: chip.icon
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            color: chip.textColor
            font.pixelSize: chip.textSize
            font.weight: Font.DemiBold
            text: chip.text
        }
    }
}
