import QtQuick
import Olvo

// The native film and episode player: the picture, the subtitles, the
// spinner, the notices, the controls overlay (top bar; seek row, transport
// row and caption) and, on a failure for good, the status card. Laid out
// left to right in every language, as the arrows walk it. Everything comes
// from the screen's state; every key and tap goes to it.
FocusScope {
    id: root
    objectName: "media3vod-root"
    focus: true
    property Media3VodScreenState screen: null
    readonly property Media3VodScreenState s: screen
    readonly property var metrics: PlayerKit.metricsFor(width)
    readonly property bool topLabels: s ? s.topLabelsFor(width) : false
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Keys.onPressed: (e) => { e.accepted = root.s ? root.s.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat, e.modifiers) : false }
    Keys.onReleased: (e) => { e.accepted = root.s ? root.s.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat, e.modifiers) : false }

    Component.onCompleted: Qt.callLater(root._firstFrame)
    function _firstFrame() {
        if (root.s)
            root.s.firstFrameShown()
    }
    Connections {
        target: root.s
        function onRootFocusWanted() {
            if (!root.activeFocus)
                root.forceActiveFocus()
        }
        function onCardFocusWanted() {
            if (statusCardLoader.item)
                statusCardLoader.item.forceActiveFocus()
        }
    }

    // A control of the top bar, with its text beside it on wide screens.
    component TopControl: Row {
        property var entry: null
        readonly property int index: entry ? entry.index : -1
        spacing: 8
        PlayerCtlButton {
            objectName: parent.entry ? parent.entry.key : ""
            metrics: root.metrics
            icon: parent.entry ? parent.entry.icon : ""
            label: parent.entry ? parent.entry.label : ""
            accessibleLabel: label
            focused: root.s !== null && root.s.focus === parent.index
            onTapped: root.s.tap(parent.index)
        }
        Text {
            objectName: parent.entry ? parent.entry.key + "-label" : ""
            visible: root.topLabels
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: parent.entry ? parent.entry.label : ""
            color: Theme.text
            font: Theme.label
            Accessible.ignored: true
            MouseArea { anchors.fill: parent; onClicked: root.s.tap(parent.parent.index) }
        }
    }

    Rectangle { anchors.fill: parent; color: Theme.scrim }

    Media3VideoView {
        id: video
        anchors.fill: parent
        textureId: root.s && root.s.textureId >= 0 ? root.s.textureId : undefined
        videoSize: root.s ? root.s.videoSize : Qt.size(0, 0)
        fit: root.s ? PlayerKit.fitFor(root.s.fitMode, width, height, videoSize.width, videoSize.height) : "contain"
        hidePicture: root.s ? root.s.hidePicture : true
        textureOnly: false
        pictureSource: root.s ? root.s.pictureSource : ""
    }

    // A tap anywhere on the picture shows or hides the controls.
    MouseArea {
        objectName: "media3vod-tap-area"
        anchors.fill: parent
        onClicked: if (root.s) root.s.tapPicture()
    }

    Media3SubtitleLayer {
        anchors.fill: parent
        visible: root.s !== null && !root.s.cardShowing
        cue: root.s ? root.s.cue : ""
        lift: root.s ? root.s.controlsVisible : false
        liftPx: PlayerKit.bottomBandPx(root.width)
    }

    Column {
        anchors.centerIn: parent
        spacing: 16
        visible: root.s !== null && root.s.spinnerShowing
        BusyIndicatorRing {
            objectName: "media3vod-spinner"
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Rectangle {
            objectName: "media3vod-reconnect-pill"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.s !== null && root.s.reconnecting
            width: reconnectText.implicitWidth + 28
            height: reconnectText.implicitHeight + 14
            radius: height / 2
            color: Theme.alpha(Theme.scrim, 0.7)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: reconnectText.text
            Text {
                id: reconnectText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: root.s ? root.s.reconnectText : ""
                color: Theme.text
                font: Theme.body
            }
        }
    }

    Column {
        id: pills
        objectName: "media3vod-pills"
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.metrics.topBarHeight + 8
        spacing: 8
        Repeater {
            model: root.s ? root.s.pills : []
            Rectangle {
                required property var modelData
                objectName: modelData.key
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(pillText.implicitWidth + 32, root.width - 32)
                height: pillText.implicitHeight + 16
                radius: height / 2
                color: Theme.alpha(Theme.scrim, 0.78)
                border.color: Theme.alpha(Theme.text, 0.18)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: modelData.text
                Text {
                    id: pillText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, root.width - 64)
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: modelData.text
                    color: Theme.text
                    font: Theme.body
                }
            }
        }
    }

    // Faded in and out; a status card hides them at once.
    OlvoFadeLayer {
        id: controls
        objectName: "media3vod-controls"
        anchors.fill: parent
        shown: root.s !== null && root.s.controlsVisible && !root.s.cardShowing
        suppressed: root.s === null || root.s.cardShowing
        animated: root.s !== null && root.s.animations

        PlayerTopBar {
            id: topBar
            objectName: "media3vod-title"
            titleKey: "media3vod-title-text"
            anchors { left: parent.left; right: parent.right; top: parent.top }
            metrics: root.metrics
            title: root.s ? root.s.title : ""
            titleRightToLeft: root.s ? root.s.titleRightToLeft : false
            backButton: TopControl { entry: root.s ? root.s.topControls[0] : null }
            Repeater {
                model: root.s ? root.s.topControls.slice(1) : []
                TopControl {
                    required property var modelData
                    entry: modelData
                }
            }
        }

        Rectangle {
            id: bottomBar
            objectName: "media3vod-controls-bottom"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: PlayerKit.bottomBandPx(root.width)
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.alpha(Theme.scrim, 0) }
                GradientStop { position: 0.35; color: Theme.alpha(Theme.scrim, 0.72) }
                GradientStop { position: 1; color: Theme.alpha(Theme.scrim, 0.9) }
            }

            Column {
                anchors {
                    left: parent.left; right: parent.right; bottom: parent.bottom
                    leftMargin: root.metrics.edgePad; rightMargin: root.metrics.edgePad
                    bottomMargin: root.metrics.bottomPad
                }
                spacing: 0

                Item {
                    id: seekRow
                    width: parent.width
                    height: root.metrics.seekRowHeight
                    readonly property bool scrubbing: root.s !== null && root.s.seekBar.scrubbing
                    Text {
                        id: posClock
                        objectName: "media3vod-time-pos"
                        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                        width: root.metrics.timeWidth
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 8
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                        text: root.s ? root.s.seekBar.positionText : ""
                        color: seekRow.scrubbing ? Theme.brandAccent : Theme.mutedText
                        font.family: Theme.mono.family
                        font.pixelSize: root.metrics.timeSize
                        font.weight: seekRow.scrubbing ? Font.Bold : Font.Medium
                    }
                    SeekBar {
                        anchors {
                            left: posClock.right; leftMargin: root.metrics.gap
                            right: durClock.left; rightMargin: root.metrics.gap
                            verticalCenter: parent.verticalCenter
                        }
                        controller: root.s ? root.s.seekBar : null
                        focused: root.s !== null && root.s.focus === 6 && root.s.barAvailable
                        enabled: root.s !== null && root.s.seekEnabled && !root.s.exiting
                        accent: Theme.brandAccent
                        screenWidth: root.width
                    }
                    Text {
                        id: durClock
                        objectName: "media3vod-time-dur"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        width: root.metrics.timeWidth
                        horizontalAlignment: Text.AlignRight
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 8
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                        text: root.s ? root.s.seekBar.durationText : ""
                        color: Theme.mutedText
                        font.family: Theme.mono.family
                        font.pixelSize: root.metrics.timeSize
                        font.weight: Font.Medium
                    }
                }
                Item { width: 1; height: root.metrics.bandTopPad }
                Item {
                    width: parent.width
                    height: root.metrics.primarySize
                    Row {
                        id: transportRow
                        objectName: "media3vod-transport"
                        anchors.centerIn: parent
                        spacing: root.metrics.gap
                        scale: Math.min(1, parent.width / Math.max(1, implicitWidth))
                        Repeater {
                            model: root.s ? root.s.transport : []
                            PlayerCtlButton {
                                required property var modelData
                                anchors.verticalCenter: parent.verticalCenter
                                objectName: modelData.key
                                metrics: root.metrics
                                icon: modelData.icon
                                label: modelData.label
                                accessibleLabel: modelData.label
                                primary: modelData.primary
                                focused: root.s !== null && root.s.focus === modelData.index
                                onTapped: root.s.tap(modelData.index)
                            }
                        }
                    }
                }
                Item { width: 1; height: 4; visible: caption.visible }
                Text {
                    id: caption
                    objectName: "media3vod-caption"
                    visible: root.metrics.captionHeight > 0
                    width: parent.width
                    height: root.metrics.captionHeight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: root.s ? root.s.caption : ""
                    color: Theme.softText
                    font: Theme.caption
                    Accessible.ignored: true
                }
            }
        }
    }

    Loader {
        id: statusCardLoader
        anchors.fill: parent
        active: root.s !== null && root.s.cardShowing
        sourceComponent: root.s && root.s.wedgeCard ? wedgeCard : failureCard
    }
    Component {
        id: wedgeCard
        EngineStatusCard {
            objectName: "media3vod-wedge-card"
            detail: root.s ? root.s.wedgeDetail : ""
            onCloseRequested: root.s.closeApp()
            onBackRequested: root.s.backAction()
        }
    }
    Component {
        id: failureCard
        Media3StatusCard {
            objectName: "media3vod-status-card"
            controller: root.s ? root.s.statusCard : null
        }
    }
}
