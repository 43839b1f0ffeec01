import QtQuick
import Olvo

// The live channel on the native engine: the picture, the spinner with
// the reconnect pill, the notices, the top bar (Back, picture size, mute,
// retry, the compatible player when offered) with the live badge below,
// and the status card of a failure. Everything it shows and every key and
// tap goes to its controller.
FocusScope {
    id: root
    objectName: "media3-root"
    property Media3LiveScreenController screen: null
    readonly property Media3LiveScreenController ctl: screen
    readonly property var metrics: PlayerKit.metricsFor(width)
    readonly property bool wide: width >= 560
    focus: true
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    onWidthChanged: if (ctl) ctl.setScreenSize(width, height)
    onHeightChanged: if (ctl) ctl.setScreenSize(width, height)
    Component.onCompleted: {
        if (ctl)
            ctl.setScreenSize(width, height)
        Qt.callLater(root._takeFocus)
    }
    function _takeFocus() {
        if (!root.activeFocus)
            root.forceActiveFocus()
    }

    Connections {
        target: root.ctl
        function onRootFocusWanted() { Qt.callLater(root._refocus) }
        function onCardFocusWanted() {
            if (wedge.visible)
                wedge.forceActiveFocus()
            else if (card.visible)
                card.forceActiveFocus()
        }
    }
    function _refocus() {
        if (root.ctl && !root.ctl.cardShowing)
            root.forceActiveFocus()
    }

    function _type(e) { return e.isAutoRepeat ? 2 : 0 }
    Keys.onPressed: (e) => { e.accepted = root.ctl ? root.ctl.keyEvent(root._type(e), e.key, e.nativeScanCode) : false }
    Keys.onReleased: (e) => { e.accepted = e.isAutoRepeat ? true : (root.ctl ? root.ctl.keyEvent(1, e.key, e.nativeScanCode) : false) }

    Rectangle { anchors.fill: parent; color: Theme.scrim }

    Media3VideoView {
        anchors.fill: parent
        textureId: root.ctl ? root.ctl.textureId : undefined
        videoSize: root.ctl ? root.ctl.videoSize : Qt.size(0, 0)
        fit: root.ctl ? root.ctl.fit : "contain"
        hidePicture: root.ctl ? root.ctl.hidePicture : true
        textureOnly: root.ctl ? root.ctl.textureOnly : false
        pictureSource: root.ctl ? root.ctl.pictureSource : ""
    }

    MouseArea {
        objectName: "media3-tap-area"
        anchors.fill: parent
        onClicked: if (root.ctl) root.ctl.toggleControls()
    }

    Column {
        anchors.centerIn: parent
        spacing: 14
        visible: root.ctl ? root.ctl.spinnerShowing : false
        BusyIndicatorRing {
            objectName: "media3-spinner"
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Rectangle {
            objectName: "media3-reconnect-pill"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.ctl ? root.ctl.reconnecting : false
            width: reconnectText.implicitWidth + 32
            height: reconnectText.implicitHeight + 14
            radius: height / 2
            color: Theme.alpha(Theme.scrim, 0.7)
            border.color: Theme.alpha(Theme.text, 0.2)
            Text {
                id: reconnectText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: L10n.s.text("playerReconnecting")
                color: Theme.text
                font: Theme.label
            }
        }
    }

    // Notices under the top bar; they take no taps.
    Column {
        anchors { top: parent.top; topMargin: root.metrics.topBarHeight + 8; horizontalCenter: parent.horizontalCenter }
        spacing: 8
        Rectangle {
            objectName: "media3-no-audio-pill"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.ctl ? root.ctl.noAudioPill : false
            width: Math.min(root.width - 48, noAudioText.implicitWidth + 32)
            height: noAudioText.implicitHeight + 14
            radius: height / 2
            color: Theme.alpha(Theme.scrim, 0.75)
            Text {
                id: noAudioText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, root.width - 80)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: L10n.s.text("media3NoAudio")
                color: Theme.text
                font: Theme.label
            }
        }
        Rectangle {
            objectName: "media3-fit-pill"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.ctl ? root.ctl.fitPillText !== "" && !root.ctl.cardShowing : false
            width: fitText.implicitWidth + 32
            height: fitText.implicitHeight + 14
            radius: height / 2
            color: Theme.alpha(Theme.scrim, 0.75)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: fitText.text
            Text {
                id: fitText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: root.ctl ? root.ctl.fitPillText : ""
                color: Theme.text
                font: Theme.label
            }
        }
    }

    // Faded in and out; a status card hides them at once.
    OlvoFadeLayer {
        id: controls
        objectName: "media3-controls"
        anchors.fill: parent
        shown: root.ctl !== null && root.ctl.controlsVisible
        suppressed: root.ctl !== null && root.ctl.cardShowing
        fadeMs: Motion.calm ? 0 : 180

        PlayerTopBar {
            id: top
            anchors { left: parent.left; right: parent.right; top: parent.top }
            title: root.ctl ? root.ctl.title : ""
            titleRightToLeft: root.ctl ? root.ctl.titleRightToLeft : false
            titleKey: "media3-title"
            backButton: PlayerCtlButton {
                objectName: "media3-ctl-0"
                metrics: top.metrics
                icon: "\u2190"
                accessibleLabel: L10n.s.text("settingsBack")
                label: root.wide ? accessibleLabel : ""
                focused: root.ctl ? root.ctl.controlFocus === 0 : false
                onTapped: root.ctl.activate(0)
            }
            PlayerCtlButton {
                objectName: "media3-ctl-1"
                metrics: top.metrics
                icon: "\u2922"
                accessibleLabel: L10n.s.text("vodAspect")
                focused: root.ctl ? root.ctl.controlFocus === 1 : false
                onTapped: root.ctl.activate(1)
            }
            PlayerCtlButton {
                objectName: "media3-ctl-2"
                metrics: top.metrics
                readonly property bool isMuted: root.ctl ? root.ctl.muted : false
                icon: isMuted ? "\u2715" : "\u266A"
                accessibleLabel: L10n.s.text(isMuted ? "vodUnmute" : "vodMute")
                focused: root.ctl ? root.ctl.controlFocus === 2 : false
                onTapped: root.ctl.activate(2)
            }
            PlayerCtlButton {
                objectName: "media3-ctl-3"
                metrics: top.metrics
                icon: "\u21BB"
                accessibleLabel: L10n.s.text("retry")
                label: root.wide ? accessibleLabel : ""
                focused: root.ctl ? root.ctl.controlFocus === 3 : false
                onTapped: root.ctl.activate(3)
            }
            PlayerCtlButton {
                objectName: "media3-ctl-4"
                metrics: top.metrics
                visible: root.ctl ? root.ctl.offerStandard : false
                icon: "\u21C4"
                accessibleLabel: L10n.s.text("media3UseStandard")
                label: root.wide ? accessibleLabel : ""
                focused: root.ctl ? root.ctl.controlFocus === 4 : false
                onTapped: root.ctl.activate(4)
            }
        }

        Item {
            objectName: "media3-bottom-bar"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: badge.height + root.metrics.bottomPad * 2 + 24
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.alpha(Theme.scrim, 0) }
                    GradientStop { position: 1; color: Theme.alpha(Theme.scrim, 0.8) }
                }
            }
            PlayerLivePill {
                id: badge
                objectName: "media3-live-badge"
                x: root.metrics.edgePad
                anchors { bottom: parent.bottom; bottomMargin: root.metrics.bottomPad }
            }
        }
    }

    Media3StatusCard {
        id: card
        anchors.fill: parent
        visible: root.ctl ? root.ctl.cardShowing && !root.ctl.wedgeCard && root.ctl.statusCard !== null : false
        controller: root.ctl ? root.ctl.statusCard : null
    }
    EngineStatusCard {
        id: wedge
        objectName: "media3-wedge-card"
        anchors.fill: parent
        visible: root.ctl ? root.ctl.wedgeCard : false
        detail: root.ctl ? root.ctl.wedgeDetail : ""
        onBackRequested: root.ctl.cardBack()
        onCloseRequested: root.ctl.closeApp()
    }
}
