import QtQuick
import Olvo

// The playlist manager's view: the list (header, banners, cards, hint,
// empty state, web row), the switch panel and the failed panel. Its
// controller decides everything; each card's and more button's item is
// registered as its zone.
FocusScope {
    id: root
    focus: true
    property PlaylistsScreen screen: null

    PlaylistsBackdrop { anchors.fill: parent }
    TvRouteBackHandler { }

    Loader {
        anchors.fill: parent
        active: root.screen !== null
        focus: true
        sourceComponent: page
    }

    Component {
        id: page
        FocusScope {
            id: content
            focus: true
            readonly property PlaylistsScreen s: root.screen
            PlaylistsLayout { id: pl; windowWidth: content.width; windowHeight: content.height }

            Keys.onPressed: (e) => { e.accepted = content.s.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat, content.Window.activeFocusItem) }
            function checkFocus() {
                const f = content.Window.activeFocusItem
                // A focus scope alone counts as nothing focused, and so does
                // a button of a panel that is gone.
                content.s.ensureFocus(!f || !f.activeFocusOnTab || !f.visible)
            }
            Connections {
                target: content.s
                function onChanged() { Qt.callLater(content.checkFocus) }
                function onRetryFocusRequested() { retryButton.forceActiveFocus() }
            }
            Component.onCompleted: content.s.registerZone(0, 0, backChip)

            // --- list view ---
            Flickable {
                id: list
                visible: content.s.view === PlaylistsScreen.List
                anchors.fill: parent
                contentHeight: column.implicitHeight + 48
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: column
                    width: Math.min(pl.wide ? 1100 * pl.scale : 720, content.width - 48)
                    x: (content.width - width) / 2
                    y: 24
                    spacing: 16

                    Row {
                        spacing: 14
                        width: parent.width
                        OlvoBackChip {
                            id: backChip
                            objectName: "playlists-back"
                            size: pl.backSize
                            hasTap: true
                            semanticLabel: L10n.s.text("settingsBack")
                            onTapped: content.s.back()
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                objectName: "playlists-title"
                                width: column.width - backChip.width - 14
                                horizontalAlignment: Text.AlignLeft
                                textFormat: Text.PlainText
                                color: Theme.text
                                font.pixelSize: pl.titleSize
                                font.weight: Font.Bold
                                text: content.s.title
                            }
                            Text {
                                objectName: "playlists-subtitle"
                                visible: text !== ""
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                width: column.width - backChip.width - 14
                                horizontalAlignment: Text.AlignLeft
                                color: Theme.secondaryText
                                font.pixelSize: pl.subtitleSize
                                text: content.s.subtitle
                            }
                        }
                    }

                    component Banner: Rectangle {
                        id: banner
                        property string icon: ""
                        property string heading: ""
                        property string body: ""
                        property color tone: Theme.tone("info")
                        width: column.width
                        height: bannerRow.implicitHeight + 24
                        radius: 14
                        color: Theme.alpha(tone, 0.10)
                        border.width: 1
                        border.color: Theme.alpha(tone, 0.40)
                        Row {
                            id: bannerRow
                            x: 14
                            y: 12
                            spacing: 12
                            Rectangle {
                                width: 34; height: 34; radius: 17
                                color: Theme.alpha(banner.tone, 0.2)
                                OlvoIcon { anchors.centerIn: parent; color: banner.tone; icon: banner.icon; size: 18 }
                            }
                            Column {
                                width: banner.width - 74
                                spacing: 2
                                Text { visible: banner.heading !== ""; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; color: Theme.text; font.pixelSize: pl.bodySize; font.weight: Font.DemiBold; text: banner.heading }
                                Text { width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; color: Theme.secondaryText; font.pixelSize: pl.hintSize; text: banner.body }
                            }
                        }
                    }
                    Banner {
                        objectName: "playlists-locked"
                        visible: content.s.lockedBanner
                        icon: "lock"
                        heading: L10n.s.text("playlistManagedByReseller")
                        body: L10n.s.text("playlistManagedByResellerHint")
                        tone: Theme.tone("info")
                    }
                    Banner {
                        objectName: "playlists-limit"
                        visible: content.s.limitBanner
                        icon: "menu"
                        body: content.s.limitText
                        tone: Theme.tone("warn")
                    }

                    Repeater {
                        model: content.s.cards
                        PlaylistCard {
                            id: cardView
                            required property var modelData
                            required property int index
                            objectName: "playlist-row-" + modelData.id
                            width: column.width
                            card: modelData
                            layout: pl
                            inUseLabel: L10n.s.text("playlistInUse")
                            defaultLabel: L10n.s.text("orderDefault")
                            moreLabel: L10n.s.text("playlistMore")
                            onPressed: content.s.pressCard(index)
                            onMorePressed: content.s.pressMore(index)
                            Component.onCompleted: {
                                content.s.registerZone(2, index, cardView.body)
                                content.s.registerZone(3, index, cardView.moreButton)
                            }
                        }
                    }
                    Text {
                        visible: content.s.count > 0
                        width: column.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Theme.mutedText
                        font.pixelSize: pl.hintSize
                        text: L10n.s.text("playlistDefaultHint")
                    }

                    Column {
                        objectName: "playlists-empty"
                        visible: content.s.hasSnapshot && content.s.count === 0
                        width: column.width
                        spacing: 10
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 64; height: 64; radius: 32
                            color: Theme.alpha(Theme.brandAccent, 0.18)
                            OlvoIcon { anchors.centerIn: parent; color: Theme.brandAccent; icon: "add"; size: 32 }
                        }
                        Text { anchors.horizontalCenter: parent.horizontalCenter; textFormat: Text.PlainText; color: Theme.text; font.pixelSize: pl.nameSize; font.weight: Font.DemiBold; text: L10n.s.text("playlistEmptyTitle") }
                        Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; textFormat: Text.PlainText; color: Theme.secondaryText; font.pixelSize: pl.bodySize; text: content.s.emptyBody }
                        Rectangle {
                            objectName: "playlists-mac"
                            visible: content.s.mac !== ""
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: macText.implicitWidth + 28
                            height: 34
                            radius: 17
                            color: Theme.raisedSurface
                            LayoutMirroring.enabled: false
                            Text { id: macText; anchors.centerIn: parent; textFormat: Text.PlainText; color: Theme.text; font.family: "monospace"; font.pixelSize: pl.bodySize; text: content.s.mac }
                        }
                    }

                    CinemaFocusCard {
                        id: webRow
                        objectName: "playlists-web"
                        width: column.width
                        height: webTexts.implicitHeight + 2 * pl.padV + 8
                        tone: 0
                        revealOnFocus: true
                        RepeatInertFocus.enabled: true
                        Accessible.role: Accessible.Button
                        Accessible.name: L10n.s.text("settingsPlaylistWebTitle")
                        onTapped: content.s.pressWeb()
                        Component.onCompleted: content.s.registerZone(5, 0, webRow)
                        PlaylistMonogram {
                            id: globe
                            objectName: "playlists-web-globe"
                            anchors.left: parent.left
                            anchors.leftMargin: pl.padH
                            anchors.verticalCenter: parent.verticalCenter
                            size: pl.badge
                            icon: "globe"
                        }
                        Column {
                            id: webTexts
                            objectName: "playlists-web-texts"
                            anchors.left: globe.right
                            anchors.leftMargin: pl.gapBadge
                            anchors.right: parent.right
                            anchors.rightMargin: pl.endSlot
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Text { width: parent.width; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; textFormat: Text.PlainText; color: Theme.text; font.pixelSize: pl.nameSize; font.weight: Font.DemiBold; text: L10n.s.text("settingsPlaylistWebTitle") }
                            Text { width: parent.width; wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight; textFormat: Text.PlainText; color: Theme.secondaryText; font.pixelSize: pl.hintSize; text: content.s.webHint }
                        }
                        Rectangle {
                            anchors.right: parent.right
                            anchors.rightMargin: pl.moreInset
                            anchors.verticalCenter: parent.verticalCenter
                            width: pl.moreSize; height: width; radius: width / 2
                            color: Theme.raisedSurface
                            OlvoIcon { anchors.centerIn: parent; color: Theme.text; icon: "open_external"; size: parent.width * 0.5 }
                        }
                    }
                }
            }

            // --- switch panel ---
            SectionLoadingBody {
                objectName: "playlists-switch-panel"
                visible: content.s.view === PlaylistsScreen.SwitchPanel
                anchors.centerIn: parent
                width: Math.min(560, content.width - 48)
                stage: content.s.stage
                received: content.s.received
                total: content.s.total
                fraction: content.s.fraction
                title: L10n.s.text("liveTv")
                steps: ["checking", "categories", "downloading", "preparing"]
                extraLines: [L10n.s.text("playlistSwitchWait")]
                lineOverride: content.s.switchLine
                // The clock counts from the switch's start, not the screen's.
                running: visible
            }

            // --- failed panel ---
            Column {
                objectName: "playlists-failed-panel"
                visible: content.s.view === PlaylistsScreen.FailedPanel
                anchors.centerIn: parent
                width: Math.min(480, content.width - 48)
                spacing: 14
                OlvoIcon { anchors.horizontalCenter: parent.horizontalCenter; color: Theme.mutedText; icon: "cloud"; size: 52 }
                Text {
                    objectName: "playlists-failed-message"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: pl.bodySize
                    text: content.s.failedMessage
                }
                component PanelButton: CinemaFocusCard {
                    id: pb
                    property string label: ""
                    width: parent.width
                    height: 52
                    RepeatInertFocus.enabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: label
                    Text { anchors.centerIn: parent; textFormat: Text.PlainText; color: Theme.text; font.pixelSize: pl.bodySize; font.weight: Font.DemiBold; text: pb.label; elide: Text.ElideRight; width: Math.min(implicitWidth, pb.width - 24) }
                }
                PanelButton {
                    id: retryButton
                    objectName: "playlists-panel-retry"
                    tone: 2
                    label: L10n.s.text("retry")
                    KeyNavigation.down: backToButton.visible ? backToButton : doneButton
                    onTapped: content.s.retry()
                }
                PanelButton {
                    id: backToButton
                    objectName: "playlists-panel-backto"
                    visible: content.s.showBackTo
                    tone: 1
                    label: content.s.backToText
                    KeyNavigation.up: retryButton
                    KeyNavigation.down: doneButton
                    onTapped: content.s.backToPrevious()
                }
                PanelButton {
                    id: doneButton
                    objectName: "playlists-panel-close"
                    tone: 1
                    label: L10n.s.text("actionDone")
                    KeyNavigation.up: backToButton.visible ? backToButton : retryButton
                    onTapped: content.s.done()
                }
            }
        }
    }
}
