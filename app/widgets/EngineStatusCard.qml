import QtQuick
import Olvo

// The engine-stuck card over the whole pane: why playback cannot go on,
// a button that closes the application and one that goes back.
FocusScope {
    id: card
    property string detail: ""
    signal closeRequested()
    signal backRequested()
    readonly property alias controller: ctl

    EngineStatusCardController {
        id: ctl
        detail: card.detail
        onPrimaryActivated: card.closeRequested()
        onBackActivated: card.backRequested()
    }

    function _type(e) { return e.isAutoRepeat ? 2 : 0 }
    Keys.onPressed: (e) => { e.accepted = ctl.keyEvent(card._type(e), e.key, e.nativeScanCode) }
    Keys.onReleased: (e) => { e.accepted = e.isAutoRepeat ? true : ctl.keyEvent(1, e.key, e.nativeScanCode) }

    onVisibleChanged: if (visible) Qt.callLater(card._appear)
    Component.onCompleted: if (visible) Qt.callLater(card._appear)
    function _appear() {
        ctl.shown()
        card.forceActiveFocus()
    }

    Rectangle { anchors.fill: parent; color: ctl.backdrop }
    MouseArea { anchors.fill: parent } // the picture below takes no taps

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(260, Math.min(680, card.width - 48))
        scale: Math.min(1, card.height / Math.max(1, implicitHeight + 48))
        spacing: 0

        OlvoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "error"
            color: ctl.accent
            size: 72
        }
        Item { width: 1; height: 24 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: ctl.title
            color: Theme.text
            font.family: Theme.title.family
            font.pixelSize: 30
            font.bold: true
        }
        Item { width: 1; height: 12 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: ctl.body
            color: Theme.softText
            font.family: Theme.body.family
            font.pixelSize: 18
            lineHeight: 1.4
        }
        Item { width: 1; height: 32 }
        Flow {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 2 * 200 + 16 + 2 * 48)
            spacing: 16
            Repeater {
                model: [ctl.primaryLabel, ctl.backLabel]
                StatusCardButton {
                    required property string modelData
                    required property int index
                    objectName: index === 0 ? "status-primary" : "status-back"
                    label: modelData
                    primary: index === 0
                    focused: ctl.focusIndex === index && card.activeFocus
                    onTapped: ctl.tap(index)
                }
            }
        }
        Item { width: 1; height: 28; visible: detailText.visible }
        Text {
            id: detailText
            objectName: "status-detail"
            visible: ctl.detail !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
            text: ctl.detail
            color: Theme.mutedText
            font.family: Theme.caption.family
            font.pixelSize: 13
        }
    }
}
