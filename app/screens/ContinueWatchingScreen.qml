import QtQuick
import Olvo

// The continue-watching page: a header (back chip, history icon, title,
// status cluster), the hint line, and the rows of films, series and live
// channels (title above a line of tiles), or a spinner while loading, or
// the empty state. ContinueWatchingScreen owns the rows, the focus (a tile
// key or "cw-back") and the keys; this lays them out, keeps the focused
// tile in view and turns clicks, right clicks and long presses into its
// calls.
FocusScope {
    id: root
    focus: true
    property ContinueWatchingScreen screen: null

    GradientBackground {
        objectName: "cw-background"
        anchors.fill: parent
        base: Theme.brandBackground
        tint: Theme.brandAccent
    }
    TvRouteBackHandler { }

    Loader {
        anchors.fill: parent
        active: root.screen !== null
        focus: true
        sourceComponent: pageComponent
    }

    Component {
        id: pageComponent
        FocusScope {
            id: page
            focus: true
            readonly property ContinueWatchingScreen s: root.screen
            readonly property real side: page.s.phone ? 16 : 48
            LayoutMirroring.enabled: L10n.rightToLeft
            LayoutMirroring.childrenInherit: true

            Keys.onPressed: (e) => { e.accepted = page.s.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
            Keys.onReleased: (e) => { e.accepted = page.s.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }
            onWidthChanged: page.s.setViewSize(page.width, page.height)
            onHeightChanged: page.s.setViewSize(page.width, page.height)
            Component.onCompleted: {
                page.s.setViewSize(page.width, page.height)
                page.forceActiveFocus()
                Qt.callLater(page.s.firstFrame)
            }

            Item {
                id: header
                x: page.side
                y: page.s.phone ? 12 : 28
                width: page.width - 2 * page.side
                height: 48
                OlvoBackChip {
                    id: backChip
                    objectName: "cw-back"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    hasTap: true
                    highlighted: page.s.focusKey === "cw-back"
                    semanticLabel: L10n.s.text("settingsBack")
                    onTapped: page.s.back()
                }
                OlvoIcon {
                    id: historyIcon
                    objectName: "cw-history-icon"
                    anchors.left: backChip.right
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    icon: page.s.historyIcon
                    color: Theme.brandAccent
                    size: Theme.title.pixelSize
                }
                Text {
                    objectName: "cw-title"
                    anchors.left: historyIcon.right
                    anchors.leftMargin: 10
                    anchors.right: cluster.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.s.text("continueWatching")
                    color: Theme.text
                    font: Theme.headline
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppStatusCluster {
                    id: cluster
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    windowWidth: page.width
                    visible: page.width >= 520
                }
            }

            Text {
                id: hint
                objectName: "cw-hint"
                x: page.side
                anchors.top: header.bottom
                anchors.topMargin: 10
                width: page.width - 2 * page.side
                visible: page.s.hintShown
                horizontalAlignment: Text.AlignLeft
                // "OK: …" opens with a Latin word: the line still reads as its language does.
                text: L10n.s.directed(L10n.s.text("libraryHintOptions"))
                color: Theme.mutedText
                font: Theme.caption
            }

            BusyIndicatorRing {
                objectName: "cw-spinner"
                anchors.centerIn: parent
                visible: page.s.loading
                width: 36
                height: 36
            }

            Column {
                objectName: "cw-empty"
                anchors.centerIn: parent
                visible: page.s.empty
                spacing: 12
                OlvoIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: page.s.historyIcon
                    color: Theme.mutedText
                    size: 64
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.s.text("noResults")
                    color: Theme.secondaryText
                    font: Theme.body
                }
            }

            ListView {
                id: rowsView
                objectName: "cw-rows"
                anchors.top: hint.visible ? hint.bottom : header.bottom
                anchors.topMargin: 14
                anchors.bottom: parent.bottom
                width: page.width
                clip: true
                visible: !page.s.loading && !page.s.empty
                model: page.s.rows
                spacing: 18
                interactive: true
                boundsBehavior: Flickable.StopAtBounds
                highlightFollowsCurrentItem: false
                delegate: Item {
                    id: rowItem
                    required property var modelData
                    required property int index
                    readonly property var row: modelData
                    objectName: "cw-row-" + index
                    width: rowsView.width
                    height: rowTitle.height + 8 + page.s.rowHeight
                    readonly property int focusedCol: {
                        for (let i = 0; i < row.tiles.length; ++i)
                            if (row.tiles[i].key === page.s.focusKey)
                                return i
                        return -1
                    }
                    onFocusedColChanged: {
                        if (focusedCol >= 0) {
                            tiles.positionViewAtIndex(focusedCol, ListView.Contain)
                            rowsView.positionViewAtIndex(index, ListView.Contain)
                        }
                    }
                    Text {
                        id: rowTitle
                        x: page.side
                        width: parent.width - 2 * page.side
                        horizontalAlignment: Text.AlignLeft
                        text: rowItem.row.title
                        color: Theme.brandAccent
                        font.family: Theme.title.family
                        font.pixelSize: Theme.title.pixelSize
                        font.bold: true
                    }
                    ListView {
                        id: tiles
                        objectName: "cw-tiles-" + rowItem.index
                        anchors.top: rowTitle.bottom
                        anchors.topMargin: 8
                        width: parent.width
                        height: page.s.rowHeight
                        orientation: ListView.Horizontal
                        leftMargin: page.side
                        rightMargin: page.side
                        spacing: 14
                        clip: false
                        boundsBehavior: Flickable.StopAtBounds
                        model: rowItem.row.tiles
                        delegate: Item {
                            id: tile
                            required property var modelData
                            readonly property var t: modelData
                            readonly property bool focusedTile: page.s.focusKey === t.key
                            objectName: "cw-tile-" + t.key
                            width: page.s.tileWidth
                            height: page.s.rowHeight

                            GlowFocusCard {
                                id: card
                                width: parent.width
                                height: parent.width * 9 / 16
                                focusNode: null
                                focused: tile.focusedTile
                                borderRadius: 10
                                // The seller's accent, like the page.
                                accent: Theme.brandAccent
                                Item {
                                    anchors.fill: parent
                                    clip: true
                                    CachedImage {
                                        anchors.fill: parent
                                        anchors.margins: tile.t.live ? parent.height * 0.16 : 0
                                        visible: tile.t.logo !== ""
                                        url: tile.t.logo
                                        type: tile.t.type
                                        headers: tile.t.headers
                                        fillMode: tile.t.live ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                                        decodeWidth: tile.t.live ? ImageSources.logoMemPx() : ImageSources.posterMemWidth()
                                        OlvoIcon {
                                            anchors.centerIn: parent
                                            icon: "tv"
                                            color: Theme.mutedText
                                            size: 28
                                        }
                                    }
                                    OlvoIcon {
                                        anchors.centerIn: parent
                                        visible: tile.t.logo === ""
                                        icon: "play"
                                        color: Theme.secondaryText
                                        size: 30
                                    }
                                    Rectangle {
                                        anchors.left: parent.left
                                        anchors.right: parent.right
                                        anchors.bottom: parent.bottom
                                        height: parent.height / 2
                                        gradient: Gradient {
                                            GradientStop { position: 0; color: "transparent" }
                                            GradientStop { position: 1; color: Theme.alpha(Theme.background, 0.55) }
                                        }
                                    }
                                    Rectangle {
                                        objectName: "cw-progress-" + tile.t.key
                                        anchors.left: parent.left
                                        anchors.right: parent.right
                                        anchors.bottom: parent.bottom
                                        height: 4
                                        visible: tile.t.progress > 0
                                        color: Theme.alpha(Theme.text, 0.2)
                                        Rectangle {
                                            objectName: "cw-progress-fill-" + tile.t.key
                                            // Filled from the reading side.
                                            anchors.left: parent.left
                                            width: parent.width * tile.t.progress
                                            height: parent.height
                                            color: Theme.brandAccent
                                        }
                                    }
                                }
                            }
                            MouseArea {
                                anchors.fill: card
                                acceptedButtons: Qt.LeftButton | Qt.RightButton
                                onClicked: (mouse) => {
                                    if (mouse.button === Qt.RightButton)
                                        page.s.optionsFor(tile.t.key)
                                    else
                                        page.s.tapTile(tile.t.key)
                                }
                                onPressAndHold: page.s.optionsFor(tile.t.key)
                            }
                            Text {
                                id: tileTitle
                                anchors.top: card.bottom
                                anchors.topMargin: 8
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                text: tile.t.title
                                textFormat: Text.PlainText
                                color: Theme.text
                                font: Theme.label
                                elide: Text.ElideRight
                                wrapMode: page.s.phone ? Text.Wrap : Text.NoWrap
                                maximumLineCount: page.s.phone ? 2 : 1
                            }
                            // The caption, and on a phone the title's
                            // provider tag after it in a dimmer colour.
                            Row {
                                id: captionRow
                                readonly property bool tagged: page.s.phone && tile.t.tag !== ""
                                anchors.top: tileTitle.bottom
                                anchors.topMargin: 2
                                width: parent.width
                                Text {
                                    id: captionText
                                    objectName: "cw-caption-" + tile.t.key
                                    width: Math.min(implicitWidth, captionRow.width - (captionRow.tagged ? Math.min(tagText.implicitWidth, captionRow.width / 2) : 0))
                                    horizontalAlignment: Text.AlignLeft
                                    text: tile.t.caption
                                    textFormat: Text.PlainText
                                    color: Theme.mutedText
                                    font: Theme.caption
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                Text {
                                    id: tagText
                                    objectName: "cw-tag-" + tile.t.key
                                    visible: captionRow.tagged
                                    width: Math.min(implicitWidth, captionRow.width - captionText.width)
                                    horizontalAlignment: Text.AlignLeft
                                    text: L10n.s.directed(" \u00b7 " + L10n.isolated(tile.t.tag))
                                    textFormat: Text.PlainText
                                    color: Theme.alpha(Theme.mutedText, 0.6)
                                    font: Theme.caption
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                            Accessible.role: Accessible.Button
                            Accessible.name: tile.t.title
                            Accessible.onPressAction: page.s.tapTile(tile.t.key)
                            // The options by assistive technology: an action
                            // of the tile labelled "Options".
                            Item {
                                objectName: "cw-options-" + tile.t.key
                                anchors.fill: card
                                Accessible.role: Accessible.Button
                                Accessible.name: L10n.s.text("libraryOptions")
                                Accessible.onPressAction: page.s.optionsFor(tile.t.key)
                            }
                        }
                    }
                }
            }
        }
    }
}
