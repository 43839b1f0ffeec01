import QtQuick
import Olvo

// The phone home page, portrait and landscape: the hero (picture, header,
// status pill, banners, hero text and actions), the 2 × 2 tiles, the
// "Recently Watched" rail and the footer, scrolling vertically. The focused
// control is scrolled into view.
Flickable {
    id: page
    objectName: "homeV2Phone"
    property QtObject home: null
    readonly property real mW: width > 0 ? width : 390
    readonly property real mH: height > 0 ? height : 844
    readonly property real u: Math.max(0.9, Math.min(1.35, Math.min(mW, mH) / 390))
    readonly property real s: 0.68 * u
    readonly property bool landscape: mW > mH
    readonly property real side: (landscape ? 20 : 16) * u
    readonly property color accent: Theme.brandAccent
    readonly property int focusIndex: home ? home.focused : 0
    readonly property bool pending: home ? home.resumePending : true
    readonly property real heroH: phone.heroHeight(mH, u, landscape)
    readonly property real hk: Math.max(1, Math.min(1.2, u))
    contentWidth: width
    contentHeight: Math.max(column.implicitHeight, mH)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    HomeV2PhoneModel {
        id: phone
        home: page.home
        unit: page.u
        pillAvailable: page.landscape ? Math.max(0, page.mW - Math.max(0.34 * page.mW, 212 * page.u) - 3 * 48 * page.hk - 2 * page.side)
                                      : page.mW - 2 * page.side
    }

    // Scrolls the part of the focused control into view.
    onFocusIndexChanged: Qt.callLater(revealFocused)
    function revealFocused() {
        const f = focusIndex
        let target = heroArea
        if (f < 0) {
            rail.revealEntry(-1 - f)
            target = railBlock
        } else if (f <= 3) {
            target = page.landscape ? heroArea : tilesBlock
        }
        if (!target.visible)
            return
        const y = target.mapToItem(column, 0, 0).y
        let to = contentY
        if (y < contentY)
            to = y
        else if (y + target.height > contentY + height)
            to = Math.min(y + target.height - height, y)
        to = Math.max(0, Math.min(to, contentHeight - height))
        if (Math.abs(to - contentY) < 0.5)
            return
        if (Motion.full) {
            scroller.to = to
            scroller.restart()
        } else {
            contentY = to
        }
    }
    NumberAnimation { id: scroller; target: page; property: "contentY"; duration: 180; easing.type: Easing.InOutQuad }

    component RoundButton: HomeV2Tap {
        id: round
        property string icon: ""
        property bool dimmed: false
        width: 48 * page.hk
        height: 48 * page.hk
        onTapped: (n) => { if (page.home) page.home.tap(n) }
        HomeV2Shadows {
            anchors.centerIn: parent
            width: 40 * page.u
            height: width
            radius: width / 2
            shadows: round.focused && !round.dimmed
                     ? HomeV2Paint.halo(page.accent, page.s, 0.24).concat(HomeV2Paint.glow(page.accent, page.s, 0.22)) : []
        }
        Rectangle {
            anchors.centerIn: parent
            width: 40 * page.u
            height: width
            radius: width / 2
            color: round.focused && !round.dimmed ? HomeV2Colors.warm(page.accent, 0.38, 0.19, 0.94) : HomeV2Colors.alpha("black", 0.30)
            border.width: round.focused ? Math.max(2.3 * page.s, 2) : 0
            border.color: round.dimmed ? HomeV2Colors.alpha("white", 0.35) : HomeV2Colors.ring(page.accent)
            OlvoIcon {
                anchors.centerIn: parent
                icon: round.icon
                color: round.dimmed ? HomeV2Colors.alpha("white", 0.35) : round.focused ? HomeV2Colors.peach(page.accent) : "white"
                size: 24 * page.u * 0.8
            }
        }
    }

    component Pill: HomeV2Tap {
        id: pill
        readonly property real k: Math.max(1, Math.min(1.35, page.u))
        node: 36
        focused: page.focusIndex === 36
        label: page.home ? page.home.statusLabel : ""
        visible: page.home !== null && page.home.statusShown
        width: Math.min(pillRow.implicitWidth + 24 * page.u, parent ? parent.width : 9999)
        height: 32 * k
        onTapped: (n) => { if (page.home) page.home.tap(n) }
        HomeV2Shadows {
            anchors.fill: parent
            radius: 18 * page.u
            shadows: pill.focused ? HomeV2Paint.halo(page.accent, page.s, 0.24).concat(HomeV2Paint.glow(page.accent, page.s, 0.22)) : []
        }
        Rectangle {
            anchors.fill: parent
            radius: 18 * page.u
            color: pill.focused ? HomeV2Colors.warm(page.accent, 0.38, 0.19, 0.94) : HomeV2Colors.alpha(HomeV2Colors.background, 0.62)
            border.width: pill.focused ? Math.max(2.3 * page.s, 2) : 1
            border.color: pill.focused ? HomeV2Colors.ring(page.accent) : HomeV2Colors.alpha("white", 0.14)
        }
        Row {
            id: pillRow
            x: 12 * page.u
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7 * page.u
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8 * page.u
                height: width
                radius: width / 2
                color: page.home ? page.home.statusColor : "transparent"
            }
            Text {
                objectName: "homeV2Phone.pillText"
                anchors.verticalCenter: parent.verticalCenter
                text: phone.pillParts.join(" \u00B7 ")
                textFormat: Text.PlainText
                color: page.home ? page.home.statusColor : "white"
                font.family: "Inter"
                font.weight: Font.DemiBold
                font.pixelSize: Math.max(1, 13 * page.u)
                wrapMode: Text.NoWrap
            }
        }
    }

    component Header: Row {
        id: header
        property bool withPill: false
        width: parent ? parent.width : 0
        height: 48 * page.hk
        Row {
            id: brandRow
            anchors.verticalCenter: parent.verticalCenter
            width: header.withPill ? Math.min(Math.max(0.34 * page.mW, 212 * page.u), implicitWidth)
                                   : Math.min(implicitWidth, header.width - buttons.width - 8 * page.u)
            clip: true
            spacing: 10 * page.u
            HomeV2LogoMark {
                size: 28 * page.u
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                readonly property string name: page.home ? page.home.storeName : ""
                readonly property bool pro: name.length >= 5 && name.endsWith(" Pro")
                text: pro ? name.slice(0, name.length - 4) : name
                textFormat: Text.PlainText
                color: "white"
                font.family: "Inter"
                font.weight: Font.Bold
                font.pixelSize: Math.max(1, 19 * page.u)
                wrapMode: Text.NoWrap
                Text {
                    anchors.left: parent.right
                    visible: parent.pro
                    text: " Pro"
                    textFormat: Text.PlainText
                    color: HomeV2Colors.mixWhite(page.accent, 0.08)
                    font: parent.font
                }
            }
        }
        Item {
            width: header.withPill ? header.width - brandRow.width - buttons.width : 8 * page.u
            height: parent.height
            Pill {
                visible: header.withPill && page.home !== null && page.home.statusShown
                x: phone.pillGap(page.mW, page.u)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Item {
            visible: !header.withPill
            width: Math.max(0, header.width - brandRow.width - 8 * page.u - buttons.width)
            height: 1
        }
        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            HomePlaylistChip {
                visible: page.home !== null && page.home.chipVisible
                anchors.verticalCenter: parent.verticalCenter
                focused: page.focusIndex === 22
                mode: 1
                name: page.home ? page.home.chipName : ""
                count: page.home ? page.home.chipCount : 0
                caption: L10n.s.text("playlistChipCaption")
                label: L10n.s.text("playlistChangeLabel")
                onTapped: if (page.home) page.home.tap(22)
            }
            RoundButton {
                node: 35
                icon: "\u{1F50D}"
                label: L10n.s.text("search")
                focused: page.focusIndex === 35
                dimmed: page.home !== null && page.home.cardsUnavailable
            }
            RoundButton {
                node: 20
                icon: "\u2699"
                label: L10n.s.text("settings")
                focused: page.focusIndex === 20
            }
        }
    }

    component HeroText: Column {
        spacing: 6 * page.u
        Text {
            objectName: "homeV2.heroLabel"
            width: parent.width
            // Mirrored with the layout: at the right in right-to-left text.
            horizontalAlignment: Text.AlignLeft
            text: page.home ? page.home.heroKicker : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.secondaryText
            font.family: "Inter"
            font.weight: Font.Medium
            font.pixelSize: Math.max(1, 12 * page.u)
            font.letterSpacing: !page.LayoutMirroring.enabled && !HomeV2HeroRules.hasArabic(text) ? 1.2 * page.u : 0
        }
        Text {
            objectName: "homeV2.heroTitle"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: page.home ? page.home.heroTitle : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: "white"
            font.family: "Inter"
            font.weight: Font.Bold
            font.pixelSize: Math.max(1, (page.landscape ? 26 : 30) * page.u)
            font.letterSpacing: HomeV2HeroRules.hasArabic(text) ? 0 : -0.3
            lineHeight: 1.12
        }
        Text {
            objectName: "homeV2.heroDetail"
            visible: text !== ""
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: page.home ? page.home.heroSubtitle : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.secondaryText
            font.family: "Inter"
            font.pixelSize: Math.max(1, 14 * page.u)
        }
    }

    component HeroActions: Column {
        id: actions
        readonly property real k: Math.max(1, Math.min(1.15, page.u))
        spacing: 10 * page.u
        HomeV2ResumeButton {
            visible: page.home !== null && page.home.hasHero
            width: parent.width
            s: page.s
            expand: true
            minHeight: 54 * actions.k
            text: L10n.s.text("resumeWord")
            progress: page.home ? page.home.heroProgress : -1
            focused: page.focusIndex === 40
            onTapped: (n) => page.home.tap(n)
        }
        Row {
            width: parent.width
            spacing: 10 * page.u
            readonly property bool two: page.home !== null && page.home.showCatchup
            HomeV2SecondaryButton {
                node: 10
                s: page.s
                expand: true
                fixedHeight: 48 * actions.k
                width: parent.two ? (parent.width - parent.spacing) / 2 : parent.width
                icon: "\u{1F4C5}"
                text: L10n.s.text("tvGuide")
                focused: page.focusIndex === 10
                onTapped: (n) => page.home.tap(n)
            }
            HomeV2SecondaryButton {
                visible: parent.two
                node: 11
                s: page.s
                expand: true
                fixedHeight: 48 * actions.k
                width: (parent.width - parent.spacing) / 2
                icon: "\u23EE"
                text: L10n.s.text("catchupTitle")
                focused: page.focusIndex === 11
                onTapped: (n) => page.home.tap(n)
            }
        }
    }

    component Tiles: Grid {
        id: grid
        columns: 2
        readonly property real gap: (page.landscape ? 10 : 12) * page.u
        spacing: gap
        readonly property var titles: [L10n.s.text("liveTv"), L10n.s.text("movies"), L10n.s.text("series"), L10n.s.text("library")]
        readonly property var subs: [L10n.s.text("homeSubLive"), L10n.s.text("homeSubMovies"), L10n.s.text("homeSubSeries"), L10n.s.text("homeSubLibrary")]
        readonly property var icons: ["\u{1F4FA}", "\u{1F3AC}", "\u{1F4BB}", "\u2606"]
        Repeater {
            model: 4
            delegate: HomeV2Tap {
                id: tile
                required property int index
                readonly property bool dimmed: index < 3 && page.home !== null && page.home.cardsUnavailable
                readonly property bool active: focused && !dimmed
                readonly property int count: index < 3 && page.home ? page.home.counts[index] : 0
                readonly property int loadState: index < 3 && page.home ? page.home.loadStates[index] : 2
                node: index
                focused: page.focusIndex === index
                label: grid.titles[index]
                width: (grid.width - grid.gap) / 2
                height: Math.max((page.landscape ? 80 : 96) * page.u, body.implicitHeight + 24 * page.u)
                scale: active ? 1.015 : 1
                onTapped: (n) => page.home.tap(n)
                HomeV2Shadows {
                    anchors.fill: parent
                    radius: 14 * page.u
                    shadows: tile.active ? (HomeV2Paint.calm ? HomeV2Paint.halo(page.accent, page.s, 0.2296)
                                                             : HomeV2Paint.glow(page.accent, page.s, 0.328)) : []
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 14 * page.u
                    clip: true
                    gradient: Gradient {
                        GradientStop { position: 0; color: tile.active ? HomeV2Colors.warm(page.accent, 0.34, 0.155) : HomeV2Colors.tileTop }
                        GradientStop { position: 0.5; color: tile.active ? HomeV2Colors.warm(page.accent, 0.45, 0.085) : HomeV2Colors.tileMiddle }
                        GradientStop { position: 1; color: tile.active ? HomeV2Colors.warm(page.accent, 0.45, 0.10) : HomeV2Colors.background }
                    }
                    Column {
                        id: body
                        x: 12 * page.u
                        y: 12 * page.u
                        width: parent.width - 24 * page.u
                        spacing: 4 * page.u
                        Item {
                            width: parent.width
                            height: icon.height
                            OlvoIcon {
                                id: icon
                                anchors.left: parent.left
                                icon: grid.icons[tile.index]
                                opacity: tile.dimmed ? 0.35 : 1
                                color: tile.active ? HomeV2Colors.peach(page.accent) : "white"
                                size: Math.max(1, (page.landscape ? 24 : 28) * page.u * 0.8)
                            }
                            Rectangle {
                                objectName: "homeV2.count." + tile.index
                                visible: tile.count >= 1 && !(page.home && page.home.cardsUnavailable)
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: countText.implicitWidth + 12 * page.u
                                height: countText.implicitHeight + 4 * page.u
                                radius: height / 2
                                color: HomeV2Colors.alpha("white", tile.active ? 0.12 : 0.08)
                                Text {
                                    id: countText
                                    anchors.centerIn: parent
                                    LayoutMirroring.enabled: false
                                    text: tile.index < 3 && page.home ? page.home.groupedCounts[tile.index] : String(tile.count)
                                    textFormat: Text.PlainText
                                    color: HomeV2Colors.alpha(HomeV2Colors.soft, tile.dimmed ? 0.45 : 1)
                                    font.family: "Inter"
                                    font.pixelSize: Math.max(1, 11.5 * page.u)
                                }
                            }
                        }
                        Text {
                            width: parent.width
                            text: grid.titles[tile.index]
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: HomeV2Colors.alpha("white", tile.dimmed ? 0.55 : 1)
                            font.family: "Inter"
                            font.weight: Font.DemiBold
                            font.pixelSize: Math.max(1, 16.5 * page.u)
                        }
                        Text {
                            width: parent.width
                            objectName: "homeV2Phone.sub." + tile.index
                            // Whole parts only: never "Favoriten · Weiterschauen ·".
                            text: L10n.partsThatFit(grid.subs[tile.index])
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: HomeV2Colors.alpha(HomeV2Colors.soft, tile.dimmed ? 0.45 : 1)
                            font.family: "Inter"
                            font.pixelSize: Math.max(1, 12.5 * page.u)
                        }
                    }
                    HomeV2LoadingLine {
                        visible: tile.loadState === 1 && !tile.dimmed
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        fixedHeight: 3
                        lineColor: page.accent
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 14 * page.u
                    color: "transparent"
                    border.width: tile.focused ? Math.max(2.3 * page.s, 2) : 1
                    border.color: tile.focused ? (tile.dimmed ? HomeV2Colors.alpha("white", 0.35) : HomeV2Colors.ring(page.accent))
                                               : HomeV2Colors.alpha("white", 0.11)
                }
            }
        }
    }

    Column {
        id: column
        width: page.width

        // Hero area.
        Item {
            id: heroArea
            objectName: "homeV2Phone.hero"
            width: parent.width
            height: Math.max(page.heroH, heroContent.implicitHeight)
            HomeV2HeroArt {
                width: parent.width
                phone: true
                fixedHeight: parent.height
                s: page.s
                layoutHeight: page.mH
                active: page.home && page.home.route ? page.home.route.isCurrent : true
            }
            Column {
                id: heroContent
                x: page.side
                width: parent.width - 2 * page.side
                spacing: 0
                Header { withPill: page.landscape }
                Item {
                    visible: !page.landscape && page.home !== null && page.home.statusShown
                    width: parent.width
                    height: 48 * Math.max(1, Math.min(1.35, page.u))
                    Pill { anchors.verticalCenter: parent.verticalCenter }
                }
                HomeBanners {
                    home: page.home
                    width: parent.width
                }
                // Portrait: the hero text and actions at the bottom of the area.
                Item {
                    visible: !page.landscape
                    width: parent.width
                    height: Math.max(18 * page.u, page.heroH - y - portraitBottom.implicitHeight)
                }
                Column {
                    id: portraitBottom
                    visible: !page.landscape && !page.pending
                    width: parent.width
                    spacing: 14 * page.u
                    HeroText { width: parent.width }
                    HeroActions { width: parent.width }
                }
                // Landscape: the hero text beside the tiles.
                Item {
                    visible: page.landscape
                    width: 1
                    height: phone.tilesDrop(page.mH, page.u)
                }
                Row {
                    visible: page.landscape
                    width: parent.width
                    spacing: 20 * page.u
                    Column {
                        width: (parent.width - parent.spacing) / 2
                        anchors.bottom: parent.bottom
                        spacing: 12 * page.u
                        visible: !page.pending
                        HeroText { width: parent.width }
                        HeroActions { width: parent.width }
                    }
                    Tiles {
                        id: landscapeTiles
                        objectName: page.landscape ? "homeV2Phone.tiles" : ""
                        width: (parent.width - parent.spacing) / 2
                    }
                }
                Item { width: 1; height: 8 * page.u }
            }
        }

        // Portrait tiles.
        Item {
            id: tilesBlock
            visible: !page.landscape
            width: parent.width
            height: visible ? portraitTiles.height + 4 * page.u : 0
            Tiles {
                id: portraitTiles
                objectName: page.landscape ? "" : "homeV2Phone.tiles"
                x: page.side
                y: 4 * page.u
                width: parent.width - 2 * page.side
            }
        }

        // Rail.
        Item {
            id: railBlock
            objectName: "homeV2Phone.rail"
            visible: page.home !== null && page.home.resumeCount > 0
            width: parent.width
            height: visible ? (page.landscape ? 4 : 18) * page.u + rail.height + 48 * page.hk : 0
            Item {
                id: railHeader
                x: page.side
                y: (page.landscape ? 4 : 18) * page.u
                width: parent.width - 2 * page.side + 6 * page.u
                height: 48 * Math.max(1, Math.min(1.1, page.u))
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - seeAll.width
                    text: L10n.s.text("recentlyWatched")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    font.family: "Inter"
                    font.weight: Font.DemiBold
                    font.pixelSize: Math.max(1, 19 * page.u)
                }
                HomeV2Tap {
                    id: seeAll
                    readonly property int n: page.home ? page.home.resumeCount : 0
                    node: -1 - n
                    focused: page.focusIndex === node
                    label: L10n.s.text("seeAll")
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(64 * page.u, chip.width)
                    height: parent.height
                    onTapped: (n) => page.home.tap(n)
                    Rectangle {
                        id: chip
                        anchors.centerIn: parent
                        width: seeAllRow.implicitWidth + 18 * page.u
                        height: 36 * page.u
                        radius: 22 * page.u
                        color: seeAll.focused ? HomeV2Colors.warm(page.accent, 0.38, 0.19, 0.94) : "transparent"
                        border.width: seeAll.focused ? Math.max(2.3 * page.s, 2) : 0
                        border.color: HomeV2Colors.ring(page.accent)
                        Row {
                            id: seeAllRow
                            x: 12 * page.u
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2 * page.u
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: L10n.s.text("seeAll")
                                textFormat: Text.PlainText
                                color: seeAll.focused ? "white" : Theme.secondaryText
                                font.family: "Inter"
                                font.weight: Font.Medium
                                font.pixelSize: Math.max(1, 14 * page.u)
                            }
                            OlvoIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                icon: "chevron"
                                color: seeAll.focused ? "white" : Theme.secondaryText
                                size: Math.max(1, 17 * page.u)
                            }
                        }
                    }
                }
            }
            Flickable {
                id: rail
                objectName: "homeV2Phone.railList"
                readonly property real start: page.side
                readonly property real cardW: phone.cardWidth(page.mW, start, page.u)
                readonly property real artH: cardW / 2.12
                readonly property real stride: cardW + 12 * page.u
                readonly property var items: page.home ? page.home.rail : []
                y: railHeader.y + railHeader.height
                width: parent.width
                height: artH + 14 * page.s + 1.25 * Math.max(21 * page.s, 12) + 7 * page.s + 1.25 * Math.max(17.5 * page.s, 11) + 14 * page.u
                contentWidth: start + items.length * stride + Math.max(page.side - 12 * page.u, 0)
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                function revealEntry(i) {
                    if (i >= items.length)
                        return
                    const to = phone.revealRail(i, contentX, stride, cardW, page.side, width, contentWidth - width)
                    if (Math.abs(to - contentX) < 0.5)
                        return
                    if (Motion.full) {
                        railScroller.to = to
                        railScroller.restart()
                    } else {
                        contentX = to
                    }
                }
                NumberAnimation { id: railScroller; target: rail; property: "contentX"; duration: 200; easing.type: Easing.InOutQuad }
                Row {
                    x: rail.start
                    spacing: 12 * page.u
                    Repeater {
                        model: rail.items
                        delegate: HomeV2RailTile {
                            required property var modelData
                            required property int index
                            s: page.s
                            item: modelData
                            index_: index
                            node: -1 - index
                            focused: page.focusIndex === node
                            accent: page.accent
                            artHeight: rail.artH
                            width: rail.cardW
                            height: rail.height - 14 * page.u
                            onTapped: (n) => page.home.tap(n)
                        }
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: footerText.implicitHeight + 28 * page.u
            Text {
                id: footerText
                x: page.side
                y: 14 * page.u
                width: parent.width - 2 * page.side
                horizontalAlignment: Text.AlignHCenter
                // Read in the language's direction: the Latin name first must not
                // turn an Arabic line around (its full stop at the wrong end).
                text: L10n.s.directed(L10n.s.text("footerDisclaimer"))
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: HomeV2Colors.alpha("white", 0.30)
                font.family: "Inter"
                font.pixelSize: Math.max(1, 11 * page.u)
            }
        }
    }
}
