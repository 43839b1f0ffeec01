import QtQuick
import Olvo

// One movie or series poster: the artwork (or the initial on a dark
// gradient), the title on up to two lines and the caption; a watched bar
// along the bottom and the heart in the top end corner when given.
Item {
    id: cell
    property string rawName: ""
    property string type: "movie"
    property string picture: ""
    property var headers: ({})
    property real progress: -1
    property bool showHeart: false
    property bool isFavourite: false
    property real titleSize: 13
    property real captionSize: 12
    property alias tapTarget: tap
    readonly property var parts: rules.poster(rawName, type)
    // The focus ring's width and a little air.
    readonly property real textInset: 6
    signal tapped()
    signal longPressed()
    signal heartTapped()

    PhoneViewRules { id: rules }

    PhoneTap {
        id: tap
        objectName: "phone.poster"
        anchors.fill: parent
        radius: 14
        navZone: 2
        label: cell.parts.name
        onTapped: cell.tapped()
        onLongPressed: cell.longPressed()
        Column {
            anchors.fill: parent
            spacing: 6
            Rectangle {
                id: poster
                width: parent.width
                height: width * 3 / 2
                radius: 12
                clip: true
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.raisedSurface }
                    GradientStop { position: 1; color: Theme.background }
                }
                // Through the poster cache of the item's type, decoded at the
                // device's poster width.
                CachedImage {
                    id: art
                    objectName: "phone.poster.art"
                    anchors.fill: parent
                    url: cell.picture
                    type: cell.type
                    headers: cell.headers
                    decodeWidth: ImageSources.posterMemWidth()
                    smooth: ImageSources.posterSmooth()
                    fadeInMs: ImageSources.lowTier() ? 0 : 150
                    radius: 12
                }
                Text {
                    objectName: "phone.poster.initial"
                    anchors.centerIn: parent
                    visible: !art.ready
                    text: cell.parts.initial
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.family: Theme.display.family
                    font.weight: Font.Black
                    font.pixelSize: Math.max(16, poster.width * 0.35)
                }
                Rectangle {
                    visible: cell.progress >= 0
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 6
                    height: 4
                    radius: 2
                    color: Theme.alpha("white", 0.2)
                    Rectangle {
                        width: parent.width * Math.max(0, Math.min(1, cell.progress))
                        height: parent.height
                        radius: 2
                        color: Theme.brandAccent
                    }
                }
            }
            // The title and caption keep clear of the focus ring at the
            // cell's edges.
            Text {
                objectName: "phone.poster.title"
                width: parent.width
                leftPadding: cell.textInset
                rightPadding: cell.textInset
                horizontalAlignment: Text.AlignLeft
                text: cell.parts.name
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.body.family
                font.weight: Font.DemiBold
                font.pixelSize: cell.titleSize
            }
            PhoneCaption {
                x: cell.textInset
                width: parent.width - 2 * cell.textInset
                lead: cell.parts.lead
                tag: cell.parts.tag
                fontSize: cell.captionSize
            }
        }
    }
    Rectangle {
        visible: cell.showHeart
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 2
        width: 32
        height: 32
        radius: 16
        color: Theme.alpha("black", 0.45)
        PhoneHeart {
            objectName: "phone.poster.heart"
            // Taps only: by keys the poster's options (a held OK) add and
            // remove the favourite, so arrows never stop on the corner.
            activeFocusOnTab: false
            anchors.centerIn: parent
            isFavourite: cell.isFavourite
            navZone: 2
            label: L10n.s.text(cell.isFavourite ? "removeFromFavorites" : "addToFavorites")
            onTapped: cell.heartTapped()
        }
    }
}
