import QtQuick
import Olvo

// A movie or series favourite on a phone: the framed poster, then, under
// the frame, its title and the year and quality (or the unavailable
// caption).
LibraryTileBase {
    id: tile
    frameHeight: tile.metrics.posterHeight || tile.width * 1.5
    Item {
        anchors.fill: parent
        Rectangle { anchors.fill: parent; radius: 12; color: Theme.raisedSurface }
        CachedImage {
            id: poster
            anchors.fill: parent
            url: tile.item.art || ""
            type: tile.item.type || "movie"
            headers: tile.item.artHeaders || ({})
            decodeWidth: ImageSources.posterMemWidth()
            fadeInMs: ImageSources.lowTier() ? 0 : 150
            radius: 12
        }
        Rectangle { anchors.fill: parent; visible: tile.placeholder; radius: 12; color: Theme.background; opacity: 0.6 }
        Rectangle {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 6
            width: 26
            height: 26
            radius: 13
            color: Theme.alpha(Theme.background, 0.7)
            LibraryTileMark { anchors.centerIn: parent; placeholder: tile.placeholder; size: 13 }
        }
    }
    below: Column {
        y: 6
        width: tile.width
        spacing: 6
        Text {
            width: tile.width
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            text: tile.item.phoneTitle || ""
            color: Theme.text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.body.family
            font.pixelSize: tile.metrics.titleSize || 12.5
        }
        LibraryUnavailableCaption {
            visible: tile.placeholder
            width: tile.width
            text: tile.item.badge || ""
        }
        Text {
            visible: !tile.placeholder
            width: tile.width
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            text: [tile.item.phoneCaption || "", tile.item.phoneTag || ""].filter(s => s.length > 0).join(" \u00B7 ")
            color: Theme.mutedText
            maximumLineCount: 1
            elide: Text.ElideRight
            font.family: Theme.caption.family
            font.pixelSize: tile.metrics.captionSize || 11.5
        }
    }
}
