import QtQuick
import Olvo

// The card a native player shows when its session failed for good: the
// error icon, title and body, the buttons (Retry, the compatible player
// when offered, Back) in a row that wraps, and the support detail line.
// Keys go to its controller, which holds the focus among the buttons.
FocusScope {
    id: card
    objectName: "media3-status-card"
    property Media3StatusCardController controller: null
    readonly property Media3StatusCardController ctl: controller
    // Right to left the buttons run from the right, as the arrows do.
    readonly property bool rightToLeft: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.enabled: rightToLeft
    LayoutMirroring.childrenInherit: true

    function _type(e) { return e.isAutoRepeat ? 2 : 0 }
    Keys.onPressed: (e) => { e.accepted = card.ctl ? card.ctl.keyEvent(card._type(e), e.key, e.nativeScanCode) : false }
    Keys.onReleased: (e) => { e.accepted = e.isAutoRepeat ? true : (card.ctl ? card.ctl.keyEvent(1, e.key, e.nativeScanCode) : false) }

    Component.onCompleted: Qt.callLater(card._appear)
    onCtlChanged: Qt.callLater(card._appear)
    function _appear() {
        if (!card.ctl)
            return
        card.ctl.rightToLeft = card.rightToLeft
        card.ctl.shown()
        card.forceActiveFocus()
    }

    Rectangle { anchors.fill: parent; color: Theme.scrim }
    MouseArea { anchors.fill: parent } // the picture below takes no taps

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(260, Math.min(760, card.width - 48))
        scale: Math.min(1, card.height / Math.max(1, implicitHeight + 48))
        spacing: 0

        OlvoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "info"
            color: Theme.tone("danger")
            size: 72
        }
        Item { width: 1; height: 24 }
        Text {
            objectName: "media3-card-title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: card.ctl ? card.ctl.title : ""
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
            text: card.ctl ? card.ctl.body : ""
            color: Theme.alpha(Theme.text, 0.7)
            font.family: Theme.body.family
            font.pixelSize: 18
            lineHeight: 1.4
        }
        Item { width: 1; height: 32 }
        Flow {
            id: buttons
            objectName: "media3-card-buttons"
            anchors.horizontalCenter: parent.horizontalCenter
            // As wide as the buttons in one row, so the row centres; wraps
            // when the column is narrower.
            property real rowWidth: 0
            function measure() {
                let w = 0
                for (let i = 0; i < buttonRepeater.count; ++i) {
                    const b = buttonRepeater.itemAt(i)
                    if (b)
                        w += b.width + (i > 0 ? spacing : 0)
                }
                rowWidth = w
            }
            width: Math.min(parent.width, rowWidth)
            spacing: 16
            Repeater {
                id: buttonRepeater
                onItemAdded: buttons.measure()
                model: card.ctl ? card.ctl.buttons : []
                StatusCardButton {
                    required property var modelData
                    required property int index
                    objectName: modelData.key
                    label: modelData.label
                    primary: modelData.primary
                    accent: Theme.brandAccent
                    focused: card.ctl !== null && card.ctl.focusIndex === index && card.activeFocus
                    onTapped: card.ctl.tap(index)
                }
            }
        }
        Item { width: 1; height: 24; visible: detailText.visible }
        Text {
            id: detailText
            objectName: "media3-card-detail"
            visible: text !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
            text: card.ctl ? card.ctl.detail : ""
            color: Theme.mutedText
            font.family: Theme.caption.family
            font.pixelSize: 13
        }
    }
}
