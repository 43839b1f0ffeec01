import QtQuick
import Olvo

// A movie or series favourite: the poster filling the tile, the name on a
// bottom scrim, the kind badge and the heart.
LibraryTileBase {
    id: tile
    Rectangle {
        anchors.fill: parent
        radius: 12
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.raisedSurface }
            GradientStop { position: 1; color: Theme.background }
        }
        Text {
            anchors.centerIn: parent
            visible: !poster.ready
            textFormat: Text.PlainText
            text: tile.item.initial || "?"
            color: Theme.mutedText
            font.family: Theme.display.family
            font.bold: true
            font.pixelSize: tile.width * 0.4
        }
    }
    CachedImage {
        id: poster
        anchors.fill: parent
        url: tile.item.art || ""
        type: tile.item.type || "movie"
        headers: tile.item.artHeaders || ({})
        decodeWidth: ImageSources.posterMemWidth()
        smooth: ImageSources.posterSmooth()
        fadeInMs: ImageSources.lowTier() ? 0 : 150
        radius: 12
    }
    Rectangle {
        anchors.fill: parent
        visible: tile.placeholder
        radius: 12
        color: Theme.background
        opacity: 0.6
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(parent.height, bottomBlock.height + 36)
        radius: 12
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Theme.alpha(Theme.background, 0.92) }
        }
    }
    Column {
        id: bottomBlock
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        spacing: 2
        LibraryUnavailableCaption {
            visible: tile.placeholder
            width: parent.width
            text: tile.item.badge || ""
        }
        Text {
            objectName: "library-tile-name"
            width: parent.width
            textFormat: Text.PlainText
            // From the reading side, also for a Latin title in Arabic.
            horizontalAlignment: Text.AlignLeft
            text: tile.item.name || ""
            color: Theme.text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.body.family
            font.weight: Font.DemiBold
            font.pixelSize: tile.metrics.tv ? 15 : tile.metrics.narrow ? 12.5 : 13.5
        }
    }
    OlvoIcon {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 8
        icon: tile.item.series ? "list" : "film"
        color: Theme.text
        size: 14
    }
    LibraryTileMark {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        placeholder: tile.placeholder
    }
}
