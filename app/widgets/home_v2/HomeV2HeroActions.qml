import QtQuick
import Olvo

// The TV row under the hero text: Resume (with a hero title), TV Guide and
// Catch-up (when available).
Row {
    id: actions
    property QtObject home: null
    property real s: 1
    spacing: 20 * s
    readonly property int focusIndex: home ? home.focused : 0

    HomeV2ResumeButton {
        visible: actions.home !== null && actions.home.hasHero
        s: actions.s
        text: L10n.s.text("resumeWord")
        progress: actions.home ? actions.home.heroProgress : -1
        focused: actions.focusIndex === 40
        onTapped: (n) => actions.home.tap(n)
    }
    HomeV2SecondaryButton {
        node: 10
        s: actions.s
        icon: "\u{1F4C5}"
        text: L10n.s.text("tvGuide")
        width: implicitWidth
        anchors.verticalCenter: parent.verticalCenter
        focused: actions.focusIndex === 10
        onTapped: (n) => actions.home.tap(n)
    }
    HomeV2SecondaryButton {
        visible: actions.home !== null && actions.home.showCatchup
        node: 11
        s: actions.s
        icon: "\u23EE"
        text: L10n.s.text("catchupTitle")
        width: implicitWidth
        anchors.verticalCenter: parent.verticalCenter
        focused: actions.focusIndex === 11
        onTapped: (n) => actions.home.tap(n)
    }
}
