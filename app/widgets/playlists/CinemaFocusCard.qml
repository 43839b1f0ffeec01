import QtQuick
import Olvo

// The playlist screens' focusable surface: a three-stop gradient, a frame
// drawn over the content and a glow when focused. OK keys, a tap or a
// click press it; a long press or a secondary click is its extra action.
Item {
    id: card
    default property alias content: body.data
    property int tone: 0 // 0 card, 1 raised, 2 accent, 3 danger
    property bool selected: false
    property bool error: false
    property real radius: 16
    property real padding: 0
    property bool revealOnFocus: false
    readonly property alias controller: ctl
    signal tapped()
    signal secondary()

    activeFocusOnTab: true

    CinemaFocusCardController {
        id: ctl
        tone: card.tone
        selected: card.selected
        error: card.error
        focused: card.activeFocus
        calm: Motion.calm
        accent: Theme.brandAccent
        onActivated: card.tapped()
    }

    Keys.onPressed: (e) => { e.accepted = ctl.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
    onActiveFocusChanged: if (activeFocus && revealOnFocus) Qt.callLater(reveal)
    function reveal() {
        for (let p = card.parent; p; p = p.parent) {
            if (p.contentY !== undefined && p.flick !== undefined) {
                const pos = card.mapToItem(p.contentItem, 0, 0)
                let y = p.contentY
                if (pos.y + card.height > y + p.height)
                    y = pos.y + card.height - p.height
                if (pos.y < y)
                    y = pos.y
                p.contentY = Math.max(0, Math.min(y, Math.max(0, p.contentHeight - p.height)))
                return
            }
        }
    }

    OlvoRectGlow {
        anchors.fill: fillRect
        visible: ctl.hasGlow
        glowRadius: ctl.glowBlur / 2
        spread: 0.1
        color: ctl.glow
        cornerRadius: Math.min(card.radius, height / 2) + glowRadius
    }
    Rectangle {
        id: fillRect
        anchors.fill: parent
        radius: Math.min(card.radius, height / 2)
        gradient: Gradient {
            GradientStop { position: 0; color: ctl.fillTop }
            GradientStop { position: 0.5; color: ctl.fillMiddle }
            GradientStop { position: 1; color: ctl.fillBottom }
        }
    }
    Item {
        id: body
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: card.height - 2 * card.padding
    }
    // The frame lies over the content, so its width never moves it.
    Rectangle {
        anchors.fill: parent
        radius: fillRect.radius
        color: "transparent"
        border.width: ctl.frameWidth
        border.color: ctl.frame
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (m) => { if (m.button === Qt.RightButton) card.secondary(); else card.tapped() }
        onPressAndHold: card.secondary()
    }
}
