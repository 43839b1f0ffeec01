import QtQuick
import Olvo

// Shows a navigator's routes: pages stacked, dialogs over a barrier, each
// with its own transition. Routes below a settled page are not drawn.
FocusScope {
    id: stack
    property var navigator: null
    // Whether the top route is a page that has fully entered: only then is a
    // prepared page under it covered, and drawn.
    property bool topEntered: false

    // The current route has the keys: a dialog or pad keeps them until it
    // closes, whatever a screen under it focuses meanwhile.
    function giveKeysToCurrent() {
        for (let i = routes.count - 1; i >= 0; --i) {
            const s = routes.itemAt(i)
            if (s && s.route.isCurrent) {
                s.forceActiveFocus()
                return
            }
        }
    }

    Repeater {
        id: routes
        model: stack.navigator
        delegate: FocusScope {
            id: slot
            required property var route
            required property int index
            // TvRouteBackHandler finds the screen's route here.
            property var navRoute: route
            width: stack.width
            height: stack.height
            z: index
            visible: !route.obscured && (!route.prepared || stack.topEntered)
            focus: route.isCurrent
            enabled: route.isCurrent
            onFocusChanged: if (focus && !route.isCurrent) stack.giveKeysToCurrent()
            LayoutMirroring.enabled: route.forceLeftToRight ? false : Qt.application.layoutDirection === Qt.RightToLeft
            LayoutMirroring.childrenInherit: true

            // 0..1: the route's animation value. A prepared route is drawn
            // in full under the routes above it until it is pushed, then
            // enters as any other.
            property real t: route.pushDuration > 0 && !route.prepared ? 0 : 1
            readonly property real eased: route.transitionStyle === 1 ? Motion.easeOutCubic(t) : t
            readonly property bool entered: t >= 1 && !route.isDialog
            onEnteredChanged: if (route.isCurrent) stack.topEntered = entered
            opacity: route.transitionStyle === 0 ? 1 : eased

            NumberAnimation {
                id: enter
                target: slot
                property: "t"
                to: 1
                duration: slot.route.pushDuration
                onFinished: slot.route.entryEnded()
            }
            NumberAnimation { id: leave; target: slot; property: "t"; to: 0; duration: slot.route.popDuration }
            Component.onCompleted: {
                if (route.pushDuration > 0 && !route.prepared) {
                    route.entryStarted()
                    enter.start()
                }
                if (route.isCurrent)
                    stack.topEntered = entered
                loader.setSource(route.source, route.properties)
            }
            Connections {
                target: slot.route
                function onCurrentChanged() {
                    if (slot.route.isCurrent)
                        stack.topEntered = slot.entered
                }
                function onPreparedChanged() {
                    if (slot.route.prepared || slot.route.pushDuration <= 0)
                        return
                    slot.t = 0
                    slot.route.entryStarted()
                    enter.start()
                }
                function onPhaseChanged() {
                    if (slot.route.phase === Route.Leaving) {
                        enter.stop()
                        if (slot.route.popDuration > 0)
                            leave.start()
                    }
                }
            }

            Rectangle {
                anchors.fill: parent
                visible: slot.route.isDialog
                color: slot.route.barrierColor
                // Not dismissible by a tap on the barrier.
                MouseArea { anchors.fill: parent; enabled: slot.route.isDialog }
            }
            Loader {
                id: loader
                width: parent.width
                height: parent.height
                focus: true
                // The fade-and-slide route rises from 2 % below.
                y: slot.route.transitionStyle === 1 ? (1 - slot.eased) * 0.02 * height : 0
            }
        }
    }
}
