import QtQuick
import Olvo

// The standard player: the video, the spinner with the reconnect pill,
// the error overlay of films and the engine-stuck card. Everything it
// shows comes from its controller.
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

    Rectangle {
        anchors.fill: parent
        visible: ctl.controlsVisible && !ctl.wedged && ctl.errorText === ""
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.alpha(ctl.backdrop, 0.7) }
            GradientStop { position: 0.18; color: Theme.alpha(ctl.backdrop, 0.0) }
        }
        Text {
            objectName: "playerTitle"
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 32 }
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: ctl.title
            color: Theme.text
            font: Theme.title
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
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "\u26A0"
                    color: Theme.tone("danger")
                    font.pixelSize: 48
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
                                color: overlayButton.index === 0 ? Theme.onPrimary : Theme.text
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
