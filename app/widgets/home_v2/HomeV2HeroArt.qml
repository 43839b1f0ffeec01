import QtQuick
import QtQuick.Window
import Olvo

// The hero picture: one of six bundled pictures, darkened by shades, moving
// on every 8 s at full motion while the home is the top screen. The next
// picture is decoded before the swap; two pictures cross-fade in 900 ms.
Item {
    id: art
    objectName: "homeV2.heroArt"
    property real s: 1
    // The layout height; the TV hero is 56 % of it.
    property real layoutHeight: 1080
    // False while another screen covers the home: ticks pass unchanged.
    property bool active: true
    property int index: HomeV2HeroArtRules.startIndex
    readonly property real ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    // The phone decodes by its own rule.
    property bool phone: false
    readonly property int decodeWidth: phone ? HomeV2HeroArtRules.decodeWidthFor(width * ratio) : HomeV2HeroArtRules.decodeWidth(width * ratio)
    readonly property bool instantSwap: !Motion.full || HomeV2HeroArtRules.oneAtATime(decodeWidth)
    // The phone layout gives the hero height; the TV takes 56 % of the layout.
    property real fixedHeight: 0
    property bool showMarks: fixedHeight <= 0
    readonly property real boxHeight: fixedHeight > 0 ? fixedHeight : Math.ceil(0.56 * layoutHeight)
    height: boxHeight + 3
    clip: true

    Rectangle {
        anchors.fill: parent
        color: HomeV2Colors.background
    }

    component Picture: Image {
        property int pictureIndex: 0
        readonly property real aspect: implicitHeight > 0 ? implicitWidth / implicitHeight : 16 / 9
        width: Math.max(art.width, art.height * aspect)
        height: width / aspect
        x: (art.width - width) / 2
        y: (art.height - height) * (HomeV2HeroArtRules.align(pictureIndex) + 1) / 2
        source: HomeV2HeroArtRules.asset(pictureIndex)
        sourceSize.width: art.decodeWidth
        fillMode: Image.Stretch
        smooth: !HomeV2HeroArtRules.lowTier
        mirror: art.LayoutMirroring.enabled
        Accessible.ignored: true
    }
    // The picture before a swap, under the incoming one while they
    // cross-fade; it lets its image go once the fade is over.
    Picture {
        id: back
        objectName: "homeV2.heroBack"
        property bool holding: false
        pictureIndex: art.index
        source: holding ? HomeV2HeroArtRules.asset(pictureIndex) : ""
        visible: front.opacity < 1
    }
    Picture {
        id: front
        objectName: "homeV2.heroPicture"
        pictureIndex: art.index
        NumberAnimation on opacity {
            id: fade; from: 0; to: 1; duration: art.instantSwap ? 0 : 900; running: false
            onFinished: {
                back.holding = false
                afterRelease.restart()
            }
        }
    }
    // The scene graph frees a let-go picture's texture only as it draws: it
    // drops the texture at the end of one frame and the graphics memory at
    // the start of the next. The home may not draw again for a while, so
    // two more frames are asked once a picture is let go.
    property int framesToFree: 0
    Timer {
        id: afterRelease
        interval: 0
        onTriggered: {
            art.framesToFree = 2
            if (art.Window.window)
                art.Window.window.update()
        }
    }
    Connections {
        target: art.framesToFree > 0 ? art.Window.window : null
        function onFrameSwapped() {
            art.framesToFree = Math.max(art.framesToFree - 1, 0)
            if (art.framesToFree > 0 && art.Window.window)
                art.Window.window.update()
        }
    }
    // Decodes the next picture off the UI thread; the swap waits for it.
    Image {
        id: preload
        objectName: "homeV2.heroPreload"
        visible: false
        asynchronous: true
        sourceSize.width: art.decodeWidth
        onStatusChanged: {
            if (status !== Image.Ready || source == "")
                return
            const next = (art.index + 1) % 6
            // The shown picture moves to the back while the front still
            // holds it, so it is taken from the cache, not decoded again.
            back.pictureIndex = art.index
            back.holding = !art.instantSwap
            art.index = next
            front.pictureIndex = next
            source = ""
            if (art.instantSwap)
                front.opacity = 1
            else
                fade.restart()
        }
    }
    Timer {
        interval: 8000
        repeat: true
        running: Motion.full
        onTriggered: {
            if (!art.active || !art.visible)
                return
            preload.source = HomeV2HeroArtRules.asset((art.index + 1) % 6)
        }
    }

    // The veil and the shades keep the hero text legible.
    Rectangle {
        anchors.fill: parent
        color: HomeV2Colors.alpha(HomeV2Colors.background, 0.20)
    }
    Rectangle {
        objectName: "homeV2.heroShadeStart"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: parent.width * 0.55
        // Under the hero text: darkest at the start edge (the anchor mirrors
        // with the layout, the gradient's stops are turned by hand).
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: HomeV2Colors.alpha(HomeV2Colors.background, art.LayoutMirroring.enabled ? 0 : 0.85) }
            GradientStop { position: 1; color: HomeV2Colors.alpha(HomeV2Colors.background, art.LayoutMirroring.enabled ? 0.85 : 0) }
        }
    }
    Rectangle {
        objectName: "homeV2.heroShadeEnd"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: parent.width * 0.25
        // At the end edge, darkest there.
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: HomeV2Colors.alpha(HomeV2Colors.background, art.LayoutMirroring.enabled ? 0.5 : 0) }
            GradientStop { position: 1; color: HomeV2Colors.alpha(HomeV2Colors.background, art.LayoutMirroring.enabled ? 0 : 0.5) }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: parent.height * 0.22
        gradient: Gradient {
            GradientStop { position: 0; color: HomeV2Colors.alpha(HomeV2Colors.background, 0.75) }
            GradientStop { position: 1; color: HomeV2Colors.alpha(HomeV2Colors.background, 0) }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.45
        gradient: Gradient {
            GradientStop { position: 0; color: HomeV2Colors.alpha(HomeV2Colors.background, 0) }
            GradientStop { position: 1; color: HomeV2Colors.background }
        }
    }

    // Position marks, TV at full motion only.
    Row {
        visible: Motion.full && art.showMarks
        spacing: 15 * art.s
        anchors.right: parent.right
        anchors.rightMargin: 0.05 * art.width
        y: 0.46 * art.height - 5 * art.s
        Accessible.ignored: true
        Repeater {
            model: 6
            delegate: Rectangle {
                required property int index
                width: (index === art.index ? 20 : 14) * art.s
                height: 10 * art.s
                radius: 5 * art.s
                color: index === art.index ? Theme.brandAccent : HomeV2Colors.alpha("white", 0.22)
            }
        }
    }
}
