import QtQuick
import Olvo

// The TV home layout: hero text over the hero picture, the section tiles,
// the footer line, and the slots of the nav bar, hero art and actions and
// the continue-watching rail. Everything is placed in one screen.
Item {
    id: view
    objectName: "homeV2View"
    property QtObject home: null

    readonly property real mW: width > 0 ? width : 1920
    readonly property real mH: height > 0 ? height : 1080
    readonly property real s: Math.min(mW / 1920, mH / 1080)
    readonly property real m: 0.05 * mW
    readonly property real t1: 0.118 * mH
    readonly property real t2: 0.434 * mH - 40 * s
    readonly property real columnH: Math.max(t2 - 34 * s - t1, 0)
    readonly property bool hasBanner: banners.anyShown
    readonly property real bannerGap: hasBanner ? Math.min(12 * s, columnH) : 0
    readonly property real footerSize: Math.max(11 * s, 11)
    readonly property bool pending: home ? home.resumePending : true

    Rectangle {
        anchors.fill: parent
        color: HomeV2Colors.background
    }

    HomeV2HeroArt {
        width: view.mW
        s: view.s
        layoutHeight: view.mH
        active: view.home && view.home.route ? view.home.route.isCurrent : true
    }

    // Hero text column (with the banners above it).
    Item {
        id: heroColumn
        visible: !(view.pending && !view.hasBanner)
        x: view.m
        y: view.t1
        width: view.mW - 2 * view.m
        height: view.columnH
        HomeBanners {
            id: banners
            home: view.home
            scale_: view.s
            width: parent.width
            height: Math.min(implicitHeight, Math.max(view.columnH - view.bannerGap, 0))
            clip: true
        }
        HomeV2HeroText {
            id: heroText
            visible: !view.pending
            s: view.s
            kicker: view.home ? view.home.heroKicker : ""
            title: view.home ? view.home.heroTitle : ""
            subtitle: view.home ? view.home.heroSubtitle : ""
            width: 0.4 * view.mW
            available: Math.max(view.columnH - (view.hasBanner ? banners.height + view.bannerGap : 0), 0)
            anchors.bottom: parent.bottom
            anchors.left: parent.left
        }
    }

    HomeV2HeroActions {
        visible: !view.pending
        home: view.home
        s: view.s
        // A position is not mirrored by itself: the row starts at the start side.
        x: LayoutMirroring.enabled ? view.mW - view.m - width : view.m
        y: view.t2 + (80 * view.s - height) / 2
    }

    HomeV2Tiles {
        id: tiles
        x: view.m
        y: 0.519 * view.mH
        width: view.mW - 2 * view.m
        height: 155 * view.s
        home: view.home
        viewWidth: view.mW
        viewHeight: view.mH
    }

    HomeV2Rail {
        visible: view.home !== null && view.home.resumeCount > 0
        home: view.home
        width: view.mW
        height: view.mH
        viewWidth: view.mW
        viewHeight: view.mH
    }

    // Below the rail when it leaves room, else not at all.
    readonly property real railRoom: view.mH - HomeV2RailRules.geometry(view.mW, view.mH).bottom - 1.2 * view.footerSize - 2
    readonly property bool railShown: view.home !== null && view.home.resumeCount > 0
    Text {
        id: footer
        objectName: "homeV2.footer"
        visible: !view.railShown || view.railRoom >= 2
        x: view.m
        width: view.mW - 2 * view.m
        y: view.mH - (view.railShown ? Math.min(view.railRoom, 0.014 * view.mH) : 0.014 * view.mH) - height
        horizontalAlignment: Text.AlignHCenter
        // Read in the language's direction: the Latin name first must not
        // turn an Arabic line around (its full stop at the wrong end).
        text: L10n.s.directed(L10n.s.text("footerDisclaimer"))
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: HomeV2Colors.alpha("white", 0.30)
        font.family: "Inter"
        font.weight: Font.Normal
        font.pixelSize: view.footerSize
        lineHeight: 1.2
    }

    HomeV2NavBar {
        x: view.m
        width: view.mW - 2 * view.m
        y: 0.0669 * view.mH - height / 2
        home: view.home
        viewWidth: view.mW
        viewHeight: view.mH
    }
}
