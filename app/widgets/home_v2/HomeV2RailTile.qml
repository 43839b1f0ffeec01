import QtQuick
import Olvo

// One continue-watching tile: artwork (or the drawn fallback), a shade, the
// play badge when focused, the progress of a title, and two lines of text.
HomeV2Tap {
    id: tile
    property real s: 1
    property real artHeight: 150
    property var item: ({})
    property int index_: 0
    property color accent: Theme.brandAccent
    readonly property bool live: item && item.live === true
    readonly property real progress: item && item.progress !== undefined ? item.progress : -1

    HomeV2Shadows {
        width: parent.width
        height: tile.artHeight
        radius: 10 * tile.s
        shadows: tile.focused ? HomeV2Paint.halo(tile.accent, tile.s, 0.26).concat(HomeV2Paint.glow(tile.accent, tile.s, 0.24)) : []
    }
    Rectangle {
        id: artBox
        width: parent.width
        height: tile.artHeight
        radius: 10 * tile.s
        color: HomeV2Colors.tileMiddle
        clip: true
        // The picture through the image caches: a live logo fitted with
        // 16 % padding in the square box the logo warm-up decodes it in, a
        // poster asked at the tile's width and covering the box; the drawn
        // fallback when there is none or it fails.
        CachedImage {
            id: picture
            objectName: "homeV2.art." + tile.index_
            readonly property string catalogueUrl: tile.item && tile.item.logo ? tile.item.logo : ""
            readonly property real pixels: tile.width * Screen.devicePixelRatio
            anchors.fill: parent
            anchors.margins: tile.live ? 0.16 * tile.artHeight : 0
            url: tile.live || catalogueUrl === "" ? catalogueUrl : ImageSources.posterAt(catalogueUrl, pixels)
            headers: tile.live || catalogueUrl === "" ? ({}) : ImageSources.posterHeadersAt(catalogueUrl, pixels)
            type: tile.item && tile.item.type ? tile.item.type : ""
            fillMode: tile.live ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            decodeWidth: tile.live ? ImageSources.logoMemPx() : ImageSources.posterMemWidth()
            decodeHeight: tile.live ? ImageSources.logoMemPx() : 0
            smooth: ImageSources.posterSmooth()
        }
        HomeV2NoArt {
            objectName: "homeV2.noArt." + tile.index_
            anchors.fill: parent
            visible: picture.url === "" || picture.failed
            title: tile.item && tile.item.title ? tile.item.title : ""
            live: tile.live
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.height * 0.45
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: HomeV2Colors.alpha("black", 0.45) }
            }
        }
        Rectangle {
            objectName: "homeV2.play." + tile.index_
            visible: tile.focused && !tile.live
            anchors.centerIn: parent
            width: Math.max(0.3 * tile.artHeight, 30)
            height: width
            radius: width / 2
            color: HomeV2Colors.alpha("black", 0.52)
            border.width: 1.5
            border.color: HomeV2Colors.alpha("white", 0.55)
            OlvoIcon {
                anchors.centerIn: parent
                icon: "\u25B6"
                color: "white"
                size: Math.max(1, parent.width * 0.45)
            }
        }
        HomeV2ProgressBar {
            objectName: "homeV2.progress." + tile.index_
            visible: tile.progress > 0
            fraction: Math.max(0, Math.min(1, tile.progress))
            barColor: tile.accent
            x: 7 * tile.s
            width: parent.width - 14 * tile.s
            height: Math.max(6 * tile.s, 3)
            y: parent.height - 3 * tile.s - height
        }
    }
    Rectangle {
        width: parent.width
        height: tile.artHeight
        radius: 10 * tile.s
        color: "transparent"
        border.width: tile.focused ? Math.max(3 * tile.s, 2.5) : Math.max(tile.s, 1)
        border.color: tile.focused ? HomeV2Colors.ring(tile.accent) : HomeV2Colors.alpha("white", 0.14)
        Behavior on border.color { ColorAnimation { duration: HomeV2Paint.focusDuration } }
    }
    // Both lines start at the reading side, a Latin title in Arabic too.
    Text {
        objectName: "homeV2.railTitle." + tile.index_
        anchors.left: parent.left
        anchors.leftMargin: 14 * tile.s
        anchors.right: parent.right
        y: tile.artHeight + 14 * tile.s
        horizontalAlignment: Text.AlignLeft
        text: tile.item && tile.item.title ? tile.item.title : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: "white"
        font.family: "Inter"
        font.weight: tile.focused ? Font.DemiBold : Font.Medium
        font.pixelSize: Math.max(21 * tile.s, 12)
        lineHeight: 1.25
    }
    Text {
        anchors.left: parent.left
        anchors.leftMargin: 14 * tile.s
        anchors.right: parent.right
        y: tile.artHeight + 14 * tile.s + 1.25 * Math.max(21 * tile.s, 12) + 7 * tile.s
        horizontalAlignment: Text.AlignLeft
        text: tile.item && tile.item.subtitle ? tile.item.subtitle : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: tile.focused ? HomeV2Colors.soft : Theme.secondaryText
        font.family: "Inter"
        font.pixelSize: Math.max(17.5 * tile.s, 11)
        lineHeight: 1.25
    }
}
