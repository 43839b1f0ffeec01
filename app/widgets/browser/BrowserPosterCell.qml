import QtQuick
import Olvo

// One cell of the poster grid: a placeholder while its window loads, a
// locked tile for a blocked title, else the poster (through the movie or
// series poster cache; the letter fallback while there is none) with its
// title, badge and year, and a red heart on a favourite movie. A tap
// answers `tapped`; a long press or a secondary click answers `held`.
Item {
    id: cell
    property string title: ""
    property string year: ""
    property string badge: ""
    property string letter: "?"
    property string picture: ""
    property string kind: "movie"
    property var headers: ({})
    property bool placeholder: false
    property bool blocked: false
    // Whose lock holds a blocked title: the text key of its tile.
    property string lockKey: "adultContentLocked"
    property bool favorite: false
    property bool focusedCell: false
    signal tapped()
    signal held()

    OlvoFocusable {
        id: frame
        anchors.fill: parent
        focused: cell.focusedCell && !cell.placeholder
        radius: 12
        focusScale: 1.07

        // Not loaded yet.
        Rectangle {
            visible: cell.placeholder
            anchors.fill: parent
            radius: 10
            color: Theme.surface
            border.width: cell.focusedCell ? 2 : 1
            border.color: cell.focusedCell ? Theme.brandAccent : Theme.outline
        }
        // Blocked.
        Rectangle {
            visible: !cell.placeholder && cell.blocked
            anchors.fill: parent
            radius: 12
            color: Theme.surface
            Column {
                anchors.centerIn: parent
                width: parent.width - 16
                spacing: 6
                OlvoIcon {
                    objectName: "browserPosterLock"
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: "lock"
                    size: 28
                    color: Theme.secondaryText
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    objectName: "browserPosterLockText"
                    text: L10n.s.text(cell.lockKey)
                    color: Theme.secondaryText
                    font: Theme.caption
                }
            }
        }
        // The poster (its letter fallback) with its texts.
        Item {
            visible: !cell.placeholder && !cell.blocked
            anchors.fill: parent
            Rectangle {
                anchors.fill: parent
                radius: 12
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.raisedSurface }
                    GradientStop { position: 1; color: Theme.surface }
                }
            }
            Text {
                visible: !poster.ready
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -parent.height * 0.1
                textFormat: Text.PlainText
                text: cell.letter
                color: Theme.alpha(Theme.text, 0.55)
                font.family: Theme.displayLarge.family
                font.pixelSize: Math.max(1, parent.width * 0.4)
                font.weight: Font.Bold
            }
            CachedImage {
                id: poster
                anchors.fill: parent
                url: cell.picture
                type: cell.kind
                headers: cell.headers
                decodeWidth: ImageSources.posterMemWidth()
                smooth: ImageSources.posterSmooth()
                fadeInMs: ImageSources.lowTier() ? 0 : 150
                radius: 12
            }
            OlvoIcon {
                visible: !poster.ready
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                icon: "film"
                size: 12
                color: Theme.mutedText
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.height * 0.45
                radius: 12
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: Theme.alpha(Theme.background, 0.92) }
                }
            }
            Column {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                x: 8
                width: parent.width - 16
                spacing: 3
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft // mirrored with the layout
                    textFormat: Text.PlainText
                    text: cell.title
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.body.family
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Row {
                    width: parent.width
                    spacing: 6
                    BrowserBadge { label: cell.badge }
                    Text {
                        visible: cell.year !== ""
                        textFormat: Text.PlainText
                        text: cell.year
                        color: Theme.secondaryText
                        font: Theme.caption
                    }
                }
            }
        }
        // A favourite movie.
        OlvoIcon {
            objectName: "browserPosterHeart"
            visible: cell.favorite && cell.kind === "movie" && !cell.placeholder && !cell.blocked
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            icon: "heart"
            color: Theme.tone("danger")
            size: 18
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton)
                cell.held()
            else
                cell.tapped()
        }
        // A double click or double tap is a second tap.
        onDoubleClicked: (mouse) => {
            if (mouse.button === Qt.LeftButton)
                cell.tapped()
        }
        onPressAndHold: (mouse) => {
            if (mouse.button === Qt.LeftButton)
                cell.held()
        }
    }
}
