import QtQuick
import Olvo

// The movie details dialog: the poster (when the movie has one) beside the
// title and what the provider told, then Play and Cancel stacked under the
// scrolling text. Cancel holds the focus first. Keys the buttons leave go
// to the controller (Back closes).
FocusScope {
    id: root
    focus: true
    property MovieDetailsController dialog: fallback
    MovieDetailsController { id: fallback }

    readonly property real cardWidth: Math.min(560, width - 48)
    readonly property real cardMaxHeight: Math.min(height * 0.92, height - 32)
    readonly property bool hasPoster: dialog.posterUrl !== ""

    Keys.onPressed: (e) => { e.accepted = root.dialog.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Keys.onReleased: (e) => { e.accepted = root.dialog.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }

    Accessible.role: Accessible.Dialog
    Accessible.name: dialog.title

    component DialogButton: GlowFocusCard {
        id: button
        property string icon: ""
        property string label: ""
        width: buttons.width
        height: Math.max(50, labelText.implicitHeight + 28)
        borderRadius: 12
        accent: Theme.brandAccent
        RepeatInertFocus.enabled: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: tapped()
        Row {
            anchors.centerIn: parent
            spacing: 10
            OlvoIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: button.icon
                color: Theme.text
                size: 20
            }
            Text {
                id: labelText
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: button.label
                color: Theme.text
                font: Theme.label
            }
        }
    }

    Rectangle {
        id: card
        objectName: "movie-details"
        anchors.centerIn: parent
        width: root.cardWidth
        height: Math.min(root.cardMaxHeight, top.implicitHeight + buttons.height + 64)
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline

        Flickable {
            id: scroller
            x: 24
            y: 24
            width: card.width - 48
            height: card.height - buttons.height - 64
            contentHeight: top.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Row {
                id: top
                width: scroller.width
                spacing: root.hasPoster ? 16 : 0

                Rectangle {
                    id: posterBox
                    objectName: "movie-details-poster"
                    visible: root.hasPoster
                    width: root.hasPoster ? 84 : 0
                    height: 126
                    radius: 10
                    color: Theme.raisedSurface
                    CachedImage {
                        anchors.fill: parent
                        url: root.dialog.posterUrl
                        type: "movie"
                        decodeWidth: 168
                        radius: 10
                    }
                }

                Column {
                    id: textColumn
                    width: top.width - posterBox.width - top.spacing
                    spacing: 10
                    Text {
                        objectName: "movie-details-title"
                        // From the reading side, a Latin title in Arabic too.
                        horizontalAlignment: Text.AlignLeft
                        width: textColumn.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: root.dialog.title
                        color: Theme.text
                        font: Theme.title
                    }
                    Text {
                        objectName: "movie-details-loading"
                        visible: root.dialog.state === "loading"
                        width: textColumn.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: L10n.s.text("movieDetailsLoading")
                        color: Theme.mutedText
                        font: Theme.body
                    }
                    Text {
                        objectName: "movie-details-none"
                        visible: root.dialog.state === "none"
                        width: textColumn.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: L10n.s.text("movieDetailsNone")
                        color: Theme.mutedText
                        font: Theme.body
                    }
                    Column {
                        objectName: "movie-details-body"
                        visible: root.dialog.state === "body"
                        width: textColumn.width
                        spacing: 8
                        // Year and runtime, then the star and the rating.
                        Row {
                            objectName: "movie-details-meta"
                            visible: root.dialog.metaLine !== "" || root.dialog.rating !== ""
                            width: parent.width
                            spacing: 6
                            Text {
                                objectName: "movie-details-meta-text"
                                visible: text !== ""
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width - (ratingText.visible ? 60 : 0))
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                // Read in the interface's direction: in Arabic the
                                // year first, at the right, and the last dot by the star.
                                text: L10n.s.directed(root.dialog.metaLine
                                                      + (root.dialog.metaLine !== "" && root.dialog.rating !== "" ? "  \u00B7" : ""))
                                color: Theme.secondaryText
                                font: Theme.label
                            }
                            OlvoIcon {
                                objectName: "movie-details-star"
                                visible: ratingText.visible
                                anchors.verticalCenter: parent.verticalCenter
                                icon: "star"
                                color: Theme.secondaryText
                                size: Theme.label.pixelSize
                            }
                            Text {
                                id: ratingText
                                objectName: "movie-details-rating"
                                visible: text !== ""
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: root.dialog.rating
                                color: Theme.secondaryText
                                font: Theme.label
                            }
                        }
                        Text {
                            objectName: "movie-details-genre"
                            horizontalAlignment: Text.AlignLeft
                            visible: text !== ""
                            width: parent.width
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: root.dialog.genre
                            color: Theme.mutedText
                            font: Theme.caption
                        }
                        Text {
                            objectName: "movie-details-plot"
                            horizontalAlignment: Text.AlignLeft
                            visible: text !== ""
                            width: parent.width
                            wrapMode: Text.Wrap
                            maximumLineCount: root.dialog.plotLines(root.height)
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: root.dialog.plot
                            color: Theme.text
                            font: Theme.body
                        }
                        Text {
                            objectName: "movie-details-cast"
                            horizontalAlignment: Text.AlignLeft
                            visible: text !== ""
                            width: parent.width
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: root.dialog.castLine
                            color: Theme.mutedText
                            font: Theme.caption
                        }
                        Text {
                            objectName: "movie-details-director"
                            horizontalAlignment: Text.AlignLeft
                            visible: text !== ""
                            width: parent.width
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: root.dialog.directorLine
                            color: Theme.mutedText
                            font: Theme.caption
                        }
                    }
                }
            }
        }

        Column {
            id: buttons
            x: 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: card.width - 48
            spacing: 10
            DialogButton {
                id: playButton
                objectName: "movie-details-play"
                icon: "\u25B6"
                label: L10n.s.text("playWord")
                KeyNavigation.down: closeButton
                onTapped: root.dialog.choose(true)
            }
            DialogButton {
                id: closeButton
                objectName: "movie-details-close"
                focus: true
                icon: "\u2715"
                label: L10n.s.text("cancel")
                KeyNavigation.up: playButton
                onTapped: root.dialog.choose(false)
            }
        }
    }
}
