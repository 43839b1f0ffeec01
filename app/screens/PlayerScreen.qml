import QtQuick
import Olvo

// The standard player: the video, the spinner with the reconnect pill,
// the bars, the error overlay of films and the engine-stuck card.
// Everything it shows comes from its controller; a tap outside the buttons
// shows or hides the bars.
FocusScope {
    id: root
    objectName: "playerScreen"
    property string url: ""
    property string title: ""
    property string type: "live"
    property string logoUrl: ""
    property string programmeHint: ""
    property string storageId: ""
    property string posterUrl: ""
    property string groupTitle: ""
    readonly property alias controller: ctl
    focus: true
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    PlayerController {
        id: ctl
        url: root.url
        title: root.title
        type: root.type
        logoUrl: root.logoUrl
        programmeHint: root.programmeHint
        storageId: root.storageId
        posterUrl: root.posterUrl
        groupTitle: root.groupTitle
        videoItem: video
        onFocusWedgeCard: card.forceActiveFocus()
    }

    function _findRoute() {
        for (let p = root.parent; p; p = p.parent) {
            if (p.navRoute !== undefined)
                return p.navRoute
        }
        return null
    }
    Component.onCompleted: {
        ctl.route = root._findRoute()
        ctl.start()
        root.forceActiveFocus()
    }
    Component.onDestruction: ctl.dispose()

    function _type(e) { return e.isAutoRepeat ? 2 : 0 }
    Keys.onPressed: (e) => { e.accepted = ctl.keyEvent(root._type(e), e.key, e.nativeScanCode) }
    Keys.onReleased: (e) => { e.accepted = e.isAutoRepeat ? false : ctl.keyEvent(1, e.key, e.nativeScanCode) }

    Rectangle { anchors.fill: parent; color: ctl.backdrop }

    // Always shown, so that its render context exists before the first
    // open; covered while there is no engine (set-up, a rebuild).
    MpvVideoItem {
        id: video
        objectName: "playerVideo"
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        visible: !ctl.hasVideoOutput
        color: ctl.backdrop
    }

    MouseArea {
        anchors.fill: parent
        enabled: !ctl.wedged
        onClicked: ctl.toggleControls()
    }

    Column {
        anchors.centerIn: parent
        spacing: 16
        visible: ctl.spinnerVisible
        BusyIndicatorRing {
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Rectangle {
            objectName: "playerReconnectPill"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: ctl.reconnecting
            width: pillText.implicitWidth + 32
            height: pillText.implicitHeight + 14
            radius: height / 2
            color: Theme.alpha(ctl.backdrop, 0.7)
            border.color: Theme.alpha(Theme.text, 0.2)
            Text {
                id: pillText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: L10n.s.text("playerReconnecting")
                color: Theme.text
                font: Theme.label
            }
        }
    }

    // The controls: the top bar and the bottom bar of a film or a channel,
    // faded in and out (a click on them must not reach the picture, which
    // hides them). Shown ones take no pointer input while the engine is
    // being rebuilt.
    OlvoFadeLayer {
        id: controls
        objectName: "playerControls"
        anchors.fill: parent
        shown: ctl.controlsVisible
        suppressed: ctl.wedged || ctl.errorText !== ""
        enabled: shown && !ctl.switchingRung
        fadeMs: 250

        // Top bar: Back, the title, Fit, Mute and Quality.
        Rectangle {
            id: topBar
            objectName: "playerTopBar"
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 132
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.alpha(ctl.backdrop, 0.75) }
                GradientStop { position: 1.0; color: Theme.alpha(ctl.backdrop, 0.0) }
            }
            TopButton {
                id: backButton
                objectName: "playerBackButton"
                anchors { left: parent.left; leftMargin: 28; top: parent.top; topMargin: 24 }
                selected: ctl.controlCursor === 0
                glyph: "back"
                onTapped: ctl.exitPlayer()
            }
            Text {
                objectName: "playerTitle"
                anchors {
                    left: backButton.right; leftMargin: 18
                    right: topButtons.left; rightMargin: 18
                    verticalCenter: backButton.verticalCenter
                }
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: ctl.title
                color: Theme.text
                font: Theme.title
            }
            Row {
                id: topButtons
                anchors { right: parent.right; rightMargin: 28; verticalCenter: backButton.verticalCenter }
                spacing: 14
                TopButton {
                    objectName: "playerFitButton"
                    selected: ctl.controlCursor === 1
                    glyph: "fit"
                    onTapped: ctl.cycleFit()
                }
                TopButton {
                    objectName: "playerMuteButton"
                    selected: ctl.controlCursor === 2
                    glyph: ctl.muted ? "volume_off" : "volume"
                    onTapped: ctl.toggleMute()
                }
                TopButton {
                    objectName: "playerQualityButton"
                    selected: ctl.controlCursor === 3
                    glyph: "HD"
                    dimmed: !ctl.adaptive
                    onTapped: ctl.pressQuality()
                }
            }
        }

        // Bottom bar of a film or an episode: the slider, then the time
        // label and the transport buttons.
        Rectangle {
            id: vodBar
            objectName: "playerVodBar"
            visible: !ctl.live
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 170
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.alpha(ctl.backdrop, 0.0) }
                GradientStop { position: 1.0; color: Theme.alpha(ctl.backdrop, 0.8) }
            }
            Item {
                id: slider
                objectName: "playerSlider"
                anchors { left: parent.left; right: parent.right; leftMargin: 40; rightMargin: 40; top: parent.top; topMargin: 40 }
                height: 28
                activeFocusOnTab: false
                enabled: ctl.sliderEnabled
                readonly property real value: ctl.sliderValue
                Rectangle {
                    id: track
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                    height: 5
                    radius: 2.5
                    color: Theme.alpha(Theme.text, 0.25)
                    Rectangle {
                        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                        width: parent.width * slider.value
                        radius: parent.radius
                        color: Theme.brandAccent
                    }
                }
                Rectangle {
                    width: 16
                    height: 16
                    radius: 8
                    anchors.verticalCenter: parent.verticalCenter
                    x: track.width * slider.value - width / 2
                    visible: slider.enabled
                    color: Theme.text
                }
                MouseArea {
                    anchors.fill: parent
                    preventStealing: true
                    function seekAt(mx) { ctl.seekToFraction(Math.max(0, Math.min(1, mx / width))) }
                    onPressed: (mouse) => seekAt(mouse.x)
                    onPositionChanged: (mouse) => { if (pressed) seekAt(mouse.x) }
                }
            }
            Text {
                objectName: "playerTimeLabel"
                anchors { left: parent.left; leftMargin: 40; verticalCenter: transport.verticalCenter }
                textFormat: Text.PlainText
                text: ctl.timeLabel
                color: Theme.secondaryText
                font: Theme.label
            }
            Row {
                id: transport
                anchors { horizontalCenter: parent.horizontalCenter; top: slider.bottom; topMargin: 20 }
                spacing: 18
                VodButton { objectName: "playerBack30"; glyph: "\u221230"; onTapped: ctl.seekBy(-30) }
                VodButton { objectName: "playerBack10"; glyph: "\u221210"; onTapped: ctl.seekBy(-10) }
                VodButton {
                    objectName: "playerPlayPause"
                    big: true
                    glyph: ctl.playing ? "pause" : "play"
                    onTapped: ctl.togglePlayPause()
                }
                VodButton { objectName: "playerForward10"; glyph: "+10"; onTapped: ctl.seekBy(10) }
                VodButton { objectName: "playerForward30"; glyph: "+30"; onTapped: ctl.seekBy(30) }
                VodButton { objectName: "playerSubtitles"; glyph: "CC"; onTapped: ctl.toggleSubtitles() }
            }
        }

        // Bottom bar of a live channel: the badge (back to the live edge)
        // and the title.
        Rectangle {
            id: liveBar
            objectName: "playerLiveBar"
            visible: ctl.live
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 120
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.alpha(ctl.backdrop, 0.0) }
                GradientStop { position: 1.0; color: Theme.alpha(ctl.backdrop, 0.8) }
            }
            Rectangle {
                id: liveBadge
                objectName: "playerLiveBadge"
                anchors { left: parent.left; leftMargin: 40; bottom: parent.bottom; bottomMargin: 32 }
                width: badgeRow.implicitWidth + 28
                height: 36
                radius: 18
                color: Theme.tone("danger")
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 8
                    LiveDot { anchors.verticalCenter: parent.verticalCenter; running: liveBar.visible && controls.visible }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: L10n.s.text("liveBadge")
                        color: Theme.text
                        font: Theme.label
                    }
                    OlvoIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "chevron"
                        color: Theme.text
                        size: 14
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: ctl.goLive()
                }
            }
            Text {
                anchors {
                    left: liveBadge.right; leftMargin: 18
                    right: parent.right; rightMargin: 40
                    verticalCenter: liveBadge.verticalCenter
                }
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: ctl.title
                color: Theme.secondaryText
                font: Theme.headline
            }
        }
    }

    // A round top-bar button; the one under the control cursor (`selected`)
    // is outlined in the accent colour. Dimmed only dims the glyph.
    component TopButton: Rectangle {
        id: topButton
        property string glyph: ""
        property bool dimmed: false
        property bool selected: false
        signal tapped()
        width: 52
        height: 52
        radius: 26
        color: Theme.alpha(Theme.background, 0.45)
        border.width: selected ? 2 : 1
        border.color: selected ? Theme.brandAccent : Theme.alpha(Theme.text, 0.18)
        Behavior on border.color { ColorAnimation { duration: 120 } }
        // An icon of the app's set, or a word ("HD") as text.
        OlvoSymbol {
            anchors.centerIn: parent
            icon: topButton.glyph
            color: topButton.selected ? Theme.brandAccent : Theme.softText
            opacity: topButton.dimmed ? 0.4 : 1
            size: 22
            font: Theme.label
        }
        MouseArea {
            anchors.fill: parent
            onClicked: topButton.tapped()
        }
    }

    // A round transport button; the play/pause one is larger and filled.
    component VodButton: Rectangle {
        id: vodButton
        property string glyph: ""
        property bool big: false
        signal tapped()
        width: big ? 64 : 50
        height: width
        radius: width / 2
        color: big ? Theme.brandAccent : Theme.alpha(Theme.text, 0.12)
        OlvoSymbol {
            anchors.centerIn: parent
            icon: vodButton.glyph
            color: vodButton.big ? Theme.onPrimary : Theme.text
            size: vodButton.big ? 28 : 22
            font: Theme.label
        }
        MouseArea {
            anchors.fill: parent
            onClicked: vodButton.tapped()
        }
    }

    // The pulsing white dot of the live badge.
    component LiveDot: Item {
        id: dot
        property bool running: true
        property real t: 0
        width: 6
        height: 6
        Rectangle {
            anchors.centerIn: parent
            width: 6 + 2 * (4 + 4 * dot.t)
            height: width
            radius: width / 2
            color: Theme.text
            opacity: (0.3 + 0.5 * dot.t) * 0.5
        }
        Rectangle {
            anchors.fill: parent
            radius: 3
            color: Theme.text
        }
        SequentialAnimation on t {
            running: dot.running
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: 1; duration: 1000 }
            NumberAnimation { from: 1; to: 0; duration: 1000 }
        }
    }

    // The error overlay of films and episodes.
    Rectangle {
        objectName: "playerErrorOverlay"
        anchors.fill: parent
        visible: ctl.errorOverlayVisible
        color: Theme.alpha(ctl.backdrop, 0.7)
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 560)
            height: panel.implicitHeight + 64
            radius: 20
            color: Theme.surface
            Column {
                id: panel
                anchors.centerIn: parent
                width: parent.width - 64
                spacing: 20
                OlvoIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: "error"
                    color: Theme.tone("danger")
                    size: 52
                }
                Text {
                    objectName: "playerErrorText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: ctl.errorText !== "" ? ctl.errorText : "Playback error"
                    color: Theme.text
                    font: Theme.headline
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 16
                    Repeater {
                        model: [L10n.s.text("retry"), L10n.s.text("settingsBack")]
                        Rectangle {
                            id: overlayButton
                            required property string modelData
                            required property int index
                            objectName: index === 0 ? "playerRetry" : "playerBack"
                            readonly property bool focused: ctl.errorFocus === index
                            width: Math.max(160, buttonLabel.implicitWidth + 40)
                            height: 52
                            radius: 12
                            color: index === 0 ? Theme.accent : Theme.raisedSurface
                            border.width: focused ? 3 : 0
                            border.color: Theme.text
                            Text {
                                id: buttonLabel
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: overlayButton.modelData
                                color: overlayButton.index === 0 ? Theme.on(Theme.accent) : Theme.text
                                font: Theme.label
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: overlayButton.index === 0 ? ctl.retry() : ctl.exitPlayer()
                            }
                        }
                    }
                }
            }
        }
    }

    // The track and quality pickers over the picture.
    PlayerTrackPicker {
        anchors.fill: parent
        controller: ctl
        onClosed: root.forceActiveFocus()
    }
    PlayerQualityPicker {
        anchors.fill: parent
        controller: ctl
        onClosed: root.forceActiveFocus()
    }

    EngineStatusCard {
        id: card
        objectName: "playerEngineCard"
        anchors.fill: parent
        visible: ctl.wedged
        detail: ctl.wedgeDetail
        onCloseRequested: ctl.closeApp()
        onBackRequested: ctl.exitPlayer()
    }
}
