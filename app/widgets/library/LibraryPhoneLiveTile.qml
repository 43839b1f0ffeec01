import QtQuick
import Olvo

// A live channel or radio favourite on a phone: a row with the logo, the
// title, the category (or the unavailable caption) and a quality badge.
LibraryTileBase {
    id: tile
    cornerRadius: 16
    Rectangle { anchors.fill: parent; radius: 16; color: Theme.alpha(Theme.text, 0.04) }
    Row {
        x: 12
        width: tile.width - 24
        height: tile.height
        spacing: 12
        Item {
            width: 48
            height: tile.height
            PhoneLogo {
                anchors.centerIn: parent
                size: 48
                logoUrl: tile.item.art || ""
                name: tile.item.cleanName || ""
            }
            Rectangle {
                anchors.centerIn: parent
                width: 48
                height: 48
                radius: 10.5
                visible: tile.placeholder
                color: Theme.background
                opacity: 0.6
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 48 - 24 - 24 - (badge.visible ? badge.width + 12 : 0)
            spacing: 2
            Text {
                width: parent.width
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                text: tile.item.liveTitle || ""
                color: Theme.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Theme.body.family
                font.pixelSize: Math.round(14.5)
            }
            LibraryUnavailableCaption {
                visible: tile.placeholder
                width: parent.width
                text: tile.item.badge || ""
            }
            Text {
                visible: !tile.placeholder && (tile.item.group || "").length > 0
                width: parent.width
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                text: tile.item.group || ""
                color: Theme.mutedText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Theme.caption.family
                font.pixelSize: 12
            }
        }
        PhoneQualityBadge {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: tile.item.quality || ""
        }
        LibraryTileMark {
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            placeholder: tile.placeholder
        }
    }
}
