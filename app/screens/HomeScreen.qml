import QtQuick
import Olvo

// The home screen: the TV layout on wide windows, the classic layout on
// small ones. The controller owns the focus index and every action; the
// views draw it and report taps.
FocusScope {
    id: root
    objectName: "homeScreen"
    // The application state the root provides.
    property QtObject provider: typeof appProvider !== "undefined" ? appProvider : null
    readonly property alias controller: homeCtl
    focus: true

    HomeScreenController {
        id: homeCtl
        provider: root.provider
        viewWidth: root.width > 0 ? root.width : 1280
        viewHeight: root.height > 0 ? root.height : 820
        // Only while the home is the top route: a dialog or screen above
        // keeps its focus.
        onFocusRequested: if (!route || route.isCurrent) keyNode.forceActiveFocus()
    }

    function findRoute() {
        for (let p = root.parent; p; p = p.parent)
            if (p.navRoute !== undefined)
                return p.navRoute
        return null
    }
    Component.onCompleted: {
        homeCtl.route = findRoute()
        homeCtl.start()
    }
    // Back on top: the focus returns to the home's node.
    Connections {
        target: homeCtl.route
        function onCurrentChanged() {
            if (homeCtl.route.isCurrent)
                keyNode.forceActiveFocus()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.brandBackground
    }

    // The screen's one focus node: every key goes to the controller.
    Item {
        id: keyNode
        objectName: "homeKeys"
        anchors.fill: parent
        focus: true
        Keys.onPressed: (e) => { e.accepted = homeCtl.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
        Keys.onReleased: (e) => { e.accepted = homeCtl.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }
    }

    Loader {
        id: layoutLoader
        anchors.fill: parent
        sourceComponent: homeCtl.layout === 0 ? classicView : homeCtl.layout === 1 ? phoneView : tvView
    }
    Component {
        id: tvView
        HomeV2View { home: homeCtl }
    }
    Component {
        id: phoneView
        HomeV2PhoneView { home: homeCtl }
    }
    Component {
        id: classicView
        HomeClassic { home: homeCtl }
    }
}
