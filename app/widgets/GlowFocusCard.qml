import QtQuick
import Olvo

// A focusable card: scales and glows when focused, pulses gently when it
// is the current choice of a list. The look comes from its controller.
Item {
    id: card
    default property alias content: body.data
    property real borderRadius: 12
    property real padding: 0
    property Item focusNode: card
    property bool focused: focusNode ? focusNode.activeFocus : false
    property bool selected: false
    property bool ensureVisible: false
    property color accent: Theme.accent
    property real focusedScale: 1.04
    // A button in a colour of its own (a dialog's main action): its face
    // that colour, faint at rest and full while focused, and `ink` the
    // colour for its label, readable on that face whatever the colour.
    property color fillColor: "transparent"
    readonly property color ink: fillColor.a === 0 ? Theme.text : focused ? Theme.on(fillColor) : fillColor
    property color background: fillColor.a === 0 ? Theme.raisedSurface : focused ? fillColor : Theme.alpha(fillColor, 0.15)
    property bool calm: Motion.calm
    property bool lowTier: Motion.lowTier
    readonly property alias controller: ctl
    signal tapped()

    activeFocusOnTab: true
    implicitWidth: body.childrenRect.width + 2 * padding
    implicitHeight: body.childrenRect.height + 2 * padding

    GlowFocusCardController {
        id: ctl
        focused: card.focused
        selected: card.selected
        calm: card.calm
        lowTier: card.lowTier
        accent: card.accent
        focusedScale: card.focusedScale
        background: card.background
        onActivated: card.tapped()
    }

    Keys.onPressed: (e) => { e.accepted = ctl.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }

    onFocusedChanged: {
        if (focused && ensureVisible)
            Qt.callLater(card._scrollIntoView)
    }
    function _scrollIntoView() {
        if (!card.visible)
            return
        for (let p = card.parent; p; p = p.parent) {
            if (p.contentY !== undefined && p.flick !== undefined) {
                const pos = card.mapToItem(p.contentItem, 0, 0)
                scroller.target = p
                scroller.to = FocusLooks.ensureVisibleOffset(pos.y, card.height, p.height, p.contentHeight, 0.15)
                scroller.restart()
                return
            }
        }
    }
    NumberAnimation { id: scroller; property: "contentY"; duration: 220; easing.type: Easing.InOutCubic }

    scale: ctl.scale
    Behavior on scale {
        NumberAnimation { duration: ctl.animMs; easing.type: ctl.linearCurve ? Easing.Linear : Easing.OutCubic }
    }

    OlvoRectGlow {
        anchors.fill: frame
        visible: ctl.hasGlow
        glowRadius: ctl.glowBlur / 2
        spread: ctl.glowSpread * 0.1
        color: ctl.glowColor
        cornerRadius: card.borderRadius + glowRadius
    }
    Rectangle {
        id: frame
        anchors.fill: parent
        radius: card.borderRadius
        color: ctl.fill
        border.width: ctl.borderWidth
        border.color: ctl.borderColor
        Behavior on color { ColorAnimation { duration: ctl.animMs } }
    }
    Item {
        id: body
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: card.height - 2 * card.padding
    }
    Rectangle {
        id: sheenMask
        anchors.fill: parent
        radius: card.borderRadius
        visible: false
    }
    OlvoLinearGradient {
        anchors.fill: parent
        source: sheenMask
        visible: ctl.sheenOpacity > 0
        opacity: ctl.sheenOpacity
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.08) }
            GradientStop { position: 0.5; color: "transparent" }
            GradientStop { position: 1; color: Theme.alpha(card.accent, 0.06) }
        }
    }

    SequentialAnimation {
        running: ctl.pulseRunning
        loops: Animation.Infinite
        NumberAnimation { target: ctl; property: "pulseController"; to: 1; duration: 2000 }
        NumberAnimation { target: ctl; property: "pulseController"; to: 0; duration: 2000 }
    }

    MouseArea {
        anchors.fill: parent
        onPressed: ctl.tapDown()
        onReleased: ctl.tapUp()
        onCanceled: ctl.tapCancel()
        onClicked: ctl.tap()
    }
}
