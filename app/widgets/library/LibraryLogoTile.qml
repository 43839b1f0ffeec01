import QtQuick
import Olvo

// A live channel or radio favourite: the logo (or its initial) above the name.
LibraryTileBase {
    id: tile
    readonly property real inset: 0.16 * width
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.raisedSurface
    }
    Item {
        id: logoBox
        x: tile.inset
        y: tile.inset * 0.8
        width: tile.width - 2 * tile.inset
        height: tile.height - y - 4 - nameText.height - (caption.visible ? caption.height : 0) - 8
        CachedImage {
            id: logo
            anchors.fill: parent
            url: tile.item.art || ""
            type: tile.item.type || "live"
            decodeWidth: ImageSources.logoMemPx()
            decodeHeight: ImageSources.logoMemPx()
            fillMode: Image.PreserveAspectFit
            fadeInMs: ImageSources.lowTier() ? 0 : 150
        }
        Rectangle {
            visible: !logo.ready
            anchors.centerIn: parent
            width: Math.min(2.2 * tile.inset, parent.height)
            height: width
            radius: width / 2
            color: Theme.surface
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: tile.item.initial || "?"
                color: Theme.secondaryText
                font.family: Theme.title.family
                font.bold: true
                font.pixelSize: parent.width * 0.45
            }
        }
        Rectangle {
            anchors.fill: parent
            visible: tile.placeholder
            color: Theme.background
            opacity: 0.6
        }
    }
    LibraryUnavailableCaption {
        id: caption
        visible: tile.placeholder
        anchors.bottom: nameText.top
        width: tile.width - 16
        x: 8
        horizontalAlignment: Text.AlignHCenter
        text: tile.item.badge || ""
    }
    Text {
        id: nameText
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        x: 8
        width: tile.width - 16
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: tile.item.cleanName || ""
        color: Theme.text
        font.family: Theme.body.family
        font.pixelSize: tile.metrics.tv ? 14 : tile.metrics.narrow ? 12 : 13
        maximumLineCount: 1
        elide: Text.ElideRight
    }
    LibraryTileMark {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        placeholder: tile.placeholder
    }
}
