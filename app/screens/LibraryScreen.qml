import QtQuick
import Olvo

// "My Library": header, the favourites grid (or an empty state) and the
// footer. LibraryScreenController decides everything; this view places the
// rows it lays out, builds only the rows near the viewport and scrolls to
// what the controller asks to reveal.
FocusScope {
    id: root
    focus: true
    property LibraryScreenController screen: null
    readonly property var ctl: screen
    readonly property var m: ctl ? ctl.metrics : ({})

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle { anchors.fill: parent; color: Theme.brandBackground }
    TvRouteBackHandler { }

    function applyGeometry() {
        if (!root.ctl || root.width <= 0 || root.height <= 0)
            return
        const w = root.Window.window
        root.ctl.setGeometry(root.width, root.height, w ? w.width : root.width, w ? w.height : root.height, 1.0)
    }
    onWidthChanged: applyGeometry()
    onHeightChanged: applyGeometry()
    Component.onCompleted: {
        if (!root.ctl)
            return
        root.ctl.rtl = L10n.rightToLeft
        applyGeometry()
        root.ctl.start()
        keys.forceActiveFocus()
        Qt.callLater(() => { if (root.ctl) root.ctl.firstFrame() })
    }
    Component.onDestruction: if (root.ctl) root.ctl.dispose()

    Item {
        id: keys
        objectName: "libraryKeys"
        anchors.fill: parent
        focus: true
        Keys.onPressed: (e) => { e.accepted = root.ctl ? root.ctl.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) : false }
        Keys.onReleased: (e) => { e.accepted = root.ctl ? root.ctl.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) : false }
    }

    Connections {
        target: root.ctl
        function onRevealRequested(index, afterFrame) {
            if (afterFrame)
                Qt.callLater(() => grid.reveal(index))
            else
                grid.reveal(index)
        }
        function onRevealTopRequested() { Qt.callLater(() => grid.toTop()) }
        function onFocusNodeRequested() { keys.forceActiveFocus() }
    }

    LibraryHeader {
        id: header
        objectName: "libraryHeader"
        ctl: root.ctl
        width: root.width
        y: 8
    }

    // The first tiles rise in one entrance (at full motion only).
    StaggerGroup {
        id: stagger
        objectName: "libraryStagger"
        anchors.top: header.bottom
        anchors.bottom: footer.visible ? footer.top : parent.bottom
        width: root.width

    Flickable {
        id: grid
        objectName: "libraryGrid"
        visible: root.ctl && root.ctl.contentState === 0
        width: stagger.width
        height: stagger.height
        clip: true
        contentWidth: width
        contentHeight: root.ctl ? root.ctl.contentHeight : 0
        boundsBehavior: Flickable.StopAtBounds
        readonly property real cacheExtent: ImageSources.lowTier() ? 300 : 800
        readonly property real maxScroll: Math.max(0, contentHeight - height)

        NumberAnimation {
            id: scrollAnim
            objectName: "libraryScroll"
            target: grid
            property: "contentY"
            duration: 140
            easing.type: Easing.OutCubic
        }
        function reveal(index) {
            if (!root.ctl)
                return
            const target = root.ctl.scrollTargetFor(index, grid.contentY, grid.height, grid.maxScroll)
            if (target === grid.contentY)
                return
            scrollAnim.stop()
            if (Motion.full) {
                scrollAnim.to = target
                scrollAnim.start()
            } else {
                grid.contentY = target
            }
        }
        function toTop() {
            scrollAnim.stop()
            if (grid.contentY !== 0)
                grid.contentY = 0
        }

        Repeater {
            model: root.ctl ? root.ctl.rows : []
            delegate: Loader {
                id: rowLoader
                required property var modelData
                y: modelData.y
                width: grid.width
                height: modelData.h
                active: y + height >= grid.contentY - grid.cacheExtent
                        && y <= grid.contentY + grid.height + grid.cacheExtent
                // Rows kept built beyond the viewport are not drawn: the
                // clip would hide them, yet each frame would still send
                // them all to the renderer.
                visible: y + height > grid.contentY && y < grid.contentY + grid.height
                sourceComponent: modelData.kind === 0 ? sectionHeader : tileRow
                property var row: modelData
            }
        }
    }
    }

    Component {
        id: sectionHeader
        Item {
            id: sectionBox
            readonly property var row: parent ? parent.row : ({})
            // How far a focused tile of the row below reaches up: its lift,
            // half its growth and its ring's glow. The label keeps above it.
            readonly property real tileReach: (root.m.focusLift || 0)
                                              + (root.m.posterHeight || 0) * ((root.m.focusScale || 1) - 1) / 2 + 6
            Row {
                id: sectionLabel
                anchors.left: parent.left
                anchors.leftMargin: root.m.sideMargin || 32
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: -Math.max(0, Math.min(sectionBox.tileReach - (sectionBox.height - height) / 2,
                                                                    (sectionBox.height - height) / 2))
                spacing: 8
                OlvoIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: row.tab === 3 ? "list" : row.tab === 2 ? "film" : "tv"
                    color: Theme.brandAccent
                    size: 18
                }
                Text {
                    objectName: "library-section-label"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: row.label || ""
                    color: Theme.text
                    font.family: Theme.title.family
                    font.bold: true
                    font.pixelSize: 16
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: String(row.count || 0)
                    color: Theme.mutedText
                    font: Theme.caption
                }
            }
        }
    }

    Component {
        id: tileRow
        Item {
            id: rowItem
            readonly property var row: parent ? parent.row : ({})
            Row {
                x: root.m.sideMargin || 32
                width: rowItem.width - 2 * x
                height: rowItem.height
                spacing: root.m.gap || 12
                Repeater {
                    model: rowItem.row.count || 0
                    delegate: Item {
                        id: cell
                        required property int index
                        readonly property int itemIndex: rowItem.row.first + cell.index
                        width: rowItem.row.tileWidth
                        height: rowItem.height
                        // Its place in the arranged list: the first eight rise in turn.
                        StaggerItem {
                            index: cell.itemIndex
                            scrimColor: Theme.brandBackground
                            width: cell.width
                            height: cell.height
                            Loader {
                                readonly property int itemIndex: cell.itemIndex
                                width: cell.width
                                height: cell.height
                                sourceComponent: rowItem.row.poster ? (root.m.phone ? phonePoster : poster)
                                                                    : (root.m.phone ? phoneLive : logo)
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: logo
        LibraryLogoTile {
            index: parent ? parent.itemIndex : -1
            item: root.ctl && index >= 0 && root.ctl.revision >= 0 ? root.ctl.tileAt(index) : ({})
            objectName: "library-tile-" + index
            focusIndex: root.ctl ? root.ctl.tileFocus : -1
            metrics: root.m
            onTapped: (i) => root.ctl.tapTile(i)
            onHeld: (i) => root.ctl.holdTile(i)
        }
    }
    Component {
        id: poster
        LibraryPosterTile {
            index: parent ? parent.itemIndex : -1
            item: root.ctl && index >= 0 && root.ctl.revision >= 0 ? root.ctl.tileAt(index) : ({})
            objectName: "library-tile-" + index
            focusIndex: root.ctl ? root.ctl.tileFocus : -1
            metrics: root.m
            onTapped: (i) => root.ctl.tapTile(i)
            onHeld: (i) => root.ctl.holdTile(i)
        }
    }
    Component {
        id: phonePoster
        LibraryPhonePosterTile {
            index: parent ? parent.itemIndex : -1
            item: root.ctl && index >= 0 && root.ctl.revision >= 0 ? root.ctl.tileAt(index) : ({})
            objectName: "library-tile-" + index
            focusIndex: root.ctl ? root.ctl.tileFocus : -1
            metrics: root.m
            onTapped: (i) => root.ctl.tapTile(i)
            onHeld: (i) => root.ctl.holdTile(i)
        }
    }
    Component {
        id: phoneLive
        LibraryPhoneLiveTile {
            index: parent ? parent.itemIndex : -1
            item: root.ctl && index >= 0 && root.ctl.revision >= 0 ? root.ctl.tileAt(index) : ({})
            objectName: "library-tile-" + index
            focusIndex: root.ctl ? root.ctl.tileFocus : -1
            metrics: root.m
            onTapped: (i) => root.ctl.tapTile(i)
            onHeld: (i) => root.ctl.holdTile(i)
        }
    }

    // Empty states: nothing visible, or a tab without items.
    Column {
        objectName: "libraryEmpty"
        visible: root.ctl && root.ctl.contentState !== 0
        anchors.centerIn: parent
        width: Math.min(440, root.width - 64)
        spacing: 12
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            radius: 48
            color: Theme.alpha(Theme.brandAccent, 0.12)
            OlvoIcon {
                anchors.centerIn: parent
                icon: "heart_outline"
                color: Theme.brandAccent
                size: 44
            }
        }
        Text {
            objectName: "libraryEmptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.ctl ? root.ctl.emptyTitle : ""
            color: Theme.text
            font.family: Theme.title.family
            font.bold: true
            font.pixelSize: 20
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.ctl ? root.ctl.emptyBody : ""
            color: Theme.mutedText
            font.family: Theme.body.family
            font.pixelSize: 14
        }
    }

    Item {
        id: footer
        objectName: "libraryFooter"
        visible: root.ctl ? root.ctl.footerShown : false
        anchors.bottom: parent.bottom
        x: root.m.sideMargin || 32
        width: root.width - 2 * x
        height: 28
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width / 3
            textFormat: Text.PlainText
            text: root.ctl ? root.ctl.footerCaption : ""
            color: Theme.mutedText
            font.family: Theme.caption.family
            font.pixelSize: 12
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Text {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * 2 / 3
            horizontalAlignment: Text.AlignRight
            textFormat: Text.PlainText
            text: root.ctl ? root.ctl.footerHint : ""
            color: Theme.mutedText
            font.family: Theme.caption.family
            font.pixelSize: 12
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
