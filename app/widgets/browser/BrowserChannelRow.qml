import QtQuick
import Olvo

// One row of the channel list: logo, name (and programme hint), quality
// badge and number. 60 px high with 2 px below it.
Item {
    id: row
    property string name: ""
    property string hint: ""
    property string badge: ""
    property string letter: "?"
    property string picture: ""
    property int number: 0
    property bool focusedRow: false
    property bool previewed: false
    signal tapped()

    height: 60

    OlvoRectGlow {
        anchors.fill: box
        visible: row.focusedRow && !Motion.calm
        glowRadius: 6
        spread: 0.1
        color: Theme.alpha(Theme.brandAccent, 0.45)
        cornerRadius: box.radius + glowRadius
    }
    Rectangle {
        id: box
        objectName: "channelRow.box"
        anchors.fill: parent
        radius: 10
        color: row.focusedRow ? Theme.raisedSurface
             : row.previewed ? Theme.alpha(Theme.raisedSurface, 0.45) : "transparent"
        border.width: row.focusedRow ? 1.5 : row.previewed ? 1 : 0
        border.color: row.focusedRow ? Theme.brandAccent : Theme.alpha(Theme.brandAccent, 0.4)
    }
    BrowserLogo {
        id: logo
        objectName: "channelRow.logo"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        size: 38
        letter: row.letter
        picture: row.picture
    }
    Column {
        anchors.left: logo.right
        anchors.leftMargin: 10
        anchors.right: badgeChip.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "channelRow.name"
            width: parent.width
            horizontalAlignment: Text.AlignLeft // mirrored with the layout
            textFormat: Text.PlainText
            text: row.name
            elide: Text.ElideRight
            maximumLineCount: 1
            color: row.focusedRow || row.previewed ? Theme.text : Theme.secondaryText
            font.family: Theme.body.family
            font.pixelSize: 13
            font.weight: row.focusedRow ? Font.DemiBold : Font.Normal
        }
        Text {
            visible: row.hint !== ""
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            text: row.hint
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.mutedText
            font: Theme.caption
        }
    }
    BrowserBadge {
        id: badgeChip
        anchors.right: numberText.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        label: row.badge
    }
    Text {
        id: numberText
        objectName: "channelRow.number"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        text: String(row.number)
        color: Theme.mutedText
        font.family: "monospace"
        font.pixelSize: 11
    }
    // A double click or double tap is a second tap.
    MouseArea {
        anchors.fill: parent
        onClicked: row.tapped()
        onDoubleClicked: row.tapped()
    }
}
