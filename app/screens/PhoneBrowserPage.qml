import QtQuick
import Olvo

// The phone browser of one catalogue section. PhoneBrowserPageState
// decides; this view lays out its face (waiting panels, messages or the
// main layout), the bar, the floating header with the search field and
// the chips, the left panel and the rail of wide windows, the list area
// (live rows or cards, the poster grid, master results, the lock card or a
// hint) and the category sheet.
FocusScope {
    id: root
    // Route properties.
    property int section: 0
    property bool focusSearch: false
    // A state made elsewhere (tests); otherwise the page runs its own.
    property var injectedState: null
    readonly property var ctl: injectedState ? injectedState : own
    // Safe-area insets of the window (none on the desktop).
    property real leftInset: 0
    property real rightInset: 0
    property real bottomInset: 0
    readonly property bool rtl: L10n.rightToLeft
    readonly property real textScale: 1.0
    readonly property var listView: bodyLoader.item

    focus: true
    LayoutMirroring.enabled: rtl
    LayoutMirroring.childrenInherit: true

    PhoneBrowserPageState {
        id: own
        section: root.section
        focusSearch: root.focusSearch
        provider: typeof appProvider !== "undefined" ? appProvider : null
    }

    function applyWindow() {
        root.ctl.setWindow(root.width, root.height, root.textScale, root.rtl, root.leftInset, root.rightInset)
        Qt.callLater(root.keepFocus)
    }

    // The item that holds the focus, by name ("phone.poster.7"), kept while
    // the lists rebuild their rows (new columns when the window turns, the
    // items of a category that came in) and the panel or the chips come and
    // go: the focus goes back to the same item, or to the first of the list
    // when that item is gone. Focus left on a list's own row or scope after
    // a rebuild is such a loss too.
    property string focusedName: ""
    function nodeNameOf(item) {
        for (let p = item; p && p !== root; p = p.parent)
            if (/^phone\.(live|poster|chip|panel\.row|master)\.[0-9]+$/.test(p.objectName))
                return p.objectName
        return ""
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const f = root.Window.activeFocusItem
            const name = root.nodeNameOf(f)
            if (name !== "")
                root.focusedName = name
            else if (root.isInside(f, main) && nav.focusedNode() === null)
                Qt.callLater(root.keepFocus)
        }
    }
    function isInside(item, ancestor) {
        for (let p = item; p; p = p.parent)
            if (p === ancestor)
                return true
        return false
    }
    function findNamed(item, name) {
        if (!item || !item.visible)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const hit = root.findNamed(item.children[i], name)
            if (hit)
                return hit
        }
        return null
    }
    // What takes the focus for the item of that name under `scope` (a cell
    // gives its tap target), when it is drawn.
    function focusTargetNamed(scope, name) {
        const hit = root.findNamed(scope, name)
        const target = hit && hit.tapTarget ? hit.tapTarget : hit
        return target && target.visible ? target : null
    }
    function keepFocus() {
        if (root.ctl.view !== 5 || root.ctl.sheetOpen)
            return
        if (root.focusedName === "") {
            // Lost before any item of this view had it (the lock card that
            // went with the lock): the list's first item takes it.
            if (nav.focusedNode() === null && root.isInside(root.Window.activeFocusItem, main))
                root.giveFirstFocus()
            return
        }
        // Only focus a rebuild took away or moved: the same item, or a node
        // that is no list item (the search field), keeps it. A row the list
        // gave to other items may still hold it under another name.
        const name = root.nodeNameOf(root.Window.activeFocusItem)
        if (nav.focusedNode() !== null && (name === "" || name === root.focusedName))
            return
        const m = /^(.*)\.([0-9]+)$/.exec(root.focusedName)
        const kind = m ? m[1] : ""
        const index = m ? parseInt(m[2]) : -1
        const v = bodyLoader.item
        if (v && v.columns !== undefined && (kind === "phone.live" || kind === "phone.poster"))
            v.positionViewAtIndex(Math.floor(index / v.columns), ListView.Contain)
        else if (v && kind === "phone.master")
            v.positionViewAtIndex(index, ListView.Contain)
        const target = root.focusTargetNamed(main, root.focusedName)
        if (target) {
            target.forceActiveFocus()
            return
        }
        root.giveFirstFocus()
    }
    onWidthChanged: applyWindow()
    onHeightChanged: applyWindow()
    onRtlChanged: applyWindow()

    Component.onCompleted: {
        root.ctl.attachRoute(root)
        applyWindow()
        if (!root.injectedState)
            own.start()
        firstFocus()
    }
    Component.onDestruction: root.ctl.dispose()

    // The first focus of the main layout, unless the user already put it
    // somewhere in it.
    function firstFocus() {
        if (!main.activeFocus)
            giveFirstFocus()
    }
    // The item a list begins with: the lock card, or item 0 once it is
    // there (a list fills its rows in no set order).
    function firstListItem() {
        if (root.ctl.body === 2)
            return root.findNamed(area, "phone.lockCard")
        for (const name of ["phone.live.0", "phone.poster.0", "phone.poster.locked.0", "phone.master.0"]) {
            const target = root.focusTargetNamed(area, name)
            if (target)
                return target
        }
        return null
    }
    // The list's first item takes the focus: the one it begins with when it
    // is at its start, else the first one in view. While there is none yet
    // (or the items shown are still the previous category's), the back
    // button holds the focus for it.
    function giveFirstFocus() {
        if (root.ctl.view !== 5)
            return
        if (root.ctl.body === 1 || !root.ctl.listLoading) {
            const v = bodyLoader.item
            const atStart = !v || v.contentY <= v.originY - v.topMargin + 0.5
            const first = atStart ? root.firstListItem() : null
            if (first) {
                first.forceActiveFocus(Qt.TabFocusReason)
                if (first.activeFocus) {
                    root.listFocusPending = false
                    return
                }
            } else if (!atStart && nav.focusFirstInList()) {
                root.listFocusPending = false
                return
            }
        }
        backTap.forceActiveFocus()
        root.listFocusPending = true
    }
    // The list's first item is wanted (the search handed the keys on, a new
    // view replaced the list the focus was in): the back button holds the
    // focus until the item is there.
    function wantListFocus() {
        root.focusedName = ""
        backTap.forceActiveFocus()
        root.listFocusPending = true
        Qt.callLater(root.takeFirstFocus)
    }
    property bool listFocusPending: false
    // Cells tell of themselves while the list is still building or refilling
    // them, in no set order; whether the first is drawn yet is asked a turn
    // later (its visibility follows its item in no set order).
    function claimFirstFocus() {
        if (root.listFocusPending)
            Qt.callLater(root.takeFirstFocus)
    }
    function takeFirstFocus() {
        if (!root.listFocusPending || !root.enabled || root.ctl.sheetOpen)
            return
        // The person put the focus elsewhere meanwhile (the search field,
        // the chips, the panel): it stays there.
        const node = nav.focusedNode()
        if (node && node !== backTap && !root.isInside(node, area)) {
            root.listFocusPending = false
            return
        }
        root.giveFirstFocus()
    }
    function focusSearchField(edit) {
        const f = root.ctl.searchInBar ? barSearch : headerSearch
        if (!f.visible)
            return
        f.forceActiveFocus()
        if (edit)
            f.controller.beginEdit()
    }
    // Arrow exits of a search field: the same move as from any other node.
    function exitSearch(direction) {
        if (direction === 4) {
            root.ctl.back()
            return
        }
        nav.move([2, 3, 0, 1][direction])
    }

    Connections {
        target: root.ctl
        function onScrollToTopRequested() {
            root.focusedName = "" // a new view: no item to come back to
            // The list the focus was in gives way to another: its first item
            // takes the focus once it is there.
            if (root.isInside(root.Window.activeFocusItem, area))
                root.wantListFocus()
            const v = bodyLoader.item
            if (v)
                v.contentY = v.originY - v.topMargin
            header.pull = 0
        }
        function onSearchFocusRequested(edit) { root.focusSearchField(edit) }
        // The search hands the keys on: to the first result, or to the
        // list's first item.
        function onSearchBlurRequested() { root.wantListFocus() }
        function onRevealSelectedRequested() {
            chipRow.revealSelected()
            panelLoader.item && panelLoader.item.revealSelected()
        }
        function onSheetChanged() {
            if (root.ctl.sheetOpen)
                Qt.callLater(() => sheetLoader.item && sheetLoader.item.focusSearch())
            else
                Qt.callLater(root.giveFirstFocus) // once the page behind is enabled again
        }
        function onChanged() {
            if (root.ctl.view === 5 && !main.activeFocus)
                Qt.callLater(root.firstFocus)
            else if (root.listFocusPending)
                Qt.callLater(root.takeFirstFocus)
        }
    }
    // Back and Escape leave through the route's guard (the sheet and a
    // typed search take it first).
    TvRouteBackHandler { }

    PhoneLeftNav {
        id: nav
        root: root
        rtl: root.rtl
        railSide: root.ctl.railSide
        railCurrent: root.ctl.railCurrent
        active: root.visible && !root.ctl.sheetOpen
        list: area
        onRevealSelectedRequested: panelLoader.item && panelLoader.item.revealSelected()
    }

    Rectangle {
        anchors.fill: parent
        color: HomeV2Colors.background
    }
    Item {
        id: keyHome
        objectName: "phone.keys"
        focus: true
    }

    // ------------------------------------------------------------ faces

    Loader {
        objectName: "phone.loadingPanel"
        anchors.fill: parent
        active: root.ctl.view === 1 || root.ctl.view === 3
        sourceComponent: SectionLoadingPanel {
            focus: true
            title: L10n.s.text(root.ctl.sectionTitleKey)
            stage: root.ctl.stage
            received: root.ctl.received
            total: root.ctl.total
            fraction: root.ctl.fraction
            failed: root.ctl.view === 3
            hasRetry: root.ctl.view === 3
            onBackRequested: root.ctl.navigateBack()
            onRetryRequested: root.ctl.retry()
        }
    }

    // Busy and the empty section: a message with its pills.
    Flickable {
        id: message
        objectName: "phone.message"
        visible: root.ctl.view === 2 || root.ctl.view === 4
        anchors.fill: parent
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        contentHeight: Math.max(height, messageColumn.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        readonly property bool busy: root.ctl.view === 2
        Column {
            id: messageColumn
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            OlvoIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: message.busy ? "hourglass" : "film"
                color: Theme.alpha(Theme.brandAccent, 0.8)
                size: 48
            }
            Item { width: 1; height: message.busy ? 0 : 14 }
            Text {
                visible: !message.busy
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: L10n.s.text(root.ctl.sectionTitleKey)
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.title.family
                font.pixelSize: 22
                font.weight: Font.ExtraBold
            }
            Item { width: 1; height: 14 }
            Text {
                objectName: "phone.message.body"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.4
                color: Theme.mutedText
                font.family: Theme.body.family
                font.pixelSize: 15
                text: message.busy
                      ? L10n.fill("loadBusyOther", { "running": root.ctl.runningTitleKey === "" ? "" : L10n.s.text(root.ctl.runningTitleKey),
                                                     "name": L10n.s.text(root.ctl.sectionTitleKey) })
                      : L10n.s.text("emptySectionBody")
            }
            Item { width: 1; height: message.busy ? 0 : 10 }
            Text {
                visible: !message.busy
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.4
                color: Theme.mutedText
                font.family: Theme.caption.family
                font.pixelSize: 13
                text: L10n.s.text("emptyLibraryHint")
            }
            Item { width: 1; height: 24 }
            PhonePill {
                objectName: "phone.message.refresh"
                visible: !message.busy
                anchors.horizontalCenter: parent.horizontalCenter
                navZone: 2
                primary: true
                label: L10n.s.text("refresh")
                onTapped: root.ctl.retry()
            }
            Item { width: 1; height: message.busy ? 0 : 10 }
            PhonePill {
                id: messageBack
                objectName: "phone.message.back"
                anchors.horizontalCenter: parent.horizontalCenter
                navZone: 2
                label: L10n.s.text("settingsBack")
                onTapped: root.ctl.navigateBack()
            }
        }
        onVisibleChanged: if (visible) Qt.callLater(() => nav.focusFirstInList())
    }

    // ------------------------------------------------------------ main

    FocusScope {
        id: main
        objectName: "phone.main"
        visible: root.ctl.view === 5
        // Behind an open sheet nothing takes focus: Tab stays in the sheet.
        enabled: !root.ctl.sheetOpen
        anchors.fill: parent

        Loader {
            id: panelLoader
            objectName: "phone.panel"
            active: root.ctl.leftPanel
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: active ? root.ctl.panelWidth(root.width) + (root.rtl ? root.rightInset : root.leftInset) : 0
            sourceComponent: PhoneCategoryPanel {
                rows: root.ctl.panelRows
                selectedIndex: root.ctl.selectedPanelRow
                startInset: root.rtl ? root.rightInset : root.leftInset
                bottomInset: root.bottomInset
                onSelectRow: (i) => root.ctl.selectPanelRow(i)
                onOpenSheet: root.ctl.openAllCategories()
                onBack: root.ctl.navigateBack()
            }
        }

        Item {
            id: pane
            objectName: "phone.pane"
            anchors.left: panelLoader.right
            anchors.right: parent.right
            anchors.rightMargin: root.ctl.leftPanel ? (root.rtl ? root.leftInset : root.rightInset) : 0
            anchors.top: parent.top
            anchors.bottom: parent.bottom

            // -------------------------------------------------- bar
            Item {
                id: bar
                objectName: "phone.bar"
                width: parent.width
                height: 56
                PhoneTap {
                    id: backTap
                    objectName: "phone.bar.back"
                    visible: !root.ctl.leftPanel
                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: 48
                    navZone: 2
                    label: L10n.s.text("settingsBack")
                    onTapped: root.ctl.navigateBack()
                    OlvoIcon {
                        anchors.centerIn: parent
                        icon: "back"
                        color: Theme.text
                        size: 24
                    }
                }
                TextMetrics {
                    id: titleMetrics
                    font: barTitle.font
                    text: barTitle.text
                }
                Text {
                    id: barTitle
                    objectName: "phone.bar.title"
                    anchors.left: parent.left
                    anchors.leftMargin: root.ctl.leftPanel ? 4 + 12 : 4 + 48
                    anchors.verticalCenter: parent.verticalCenter
                    width: barSearch.visible ? Math.min(Math.ceil(titleMetrics.advanceWidth) + 1, bar.width * 0.34)
                                             : Math.max(0, bar.width - anchors.leftMargin - trailing.width - 8)
                    textFormat: Text.PlainText
                    text: L10n.s.text(root.ctl.sectionTitleKey)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.text
                    font.family: Theme.title.family
                    font.pixelSize: barSearch.visible ? 18 : 20
                    font.weight: Font.Bold
                }
                TvSearchField {
                    id: barSearch
                    objectName: "phone.search.bar"
                    property int navZone: 2
                    property bool navTextEntry: true
                    activeFocusOnTab: true
                    visible: root.ctl.searchInBar && !root.ctl.compact && root.ctl.namesLoaded
                    anchors.left: barTitle.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 8 + 8
                    anchors.verticalCenter: parent.verticalCenter
                    height: 44
                    textController: root.ctl.searchText
                    hint: L10n.s.text(root.ctl.searchHintKey)
                    focusedHint: L10n.s.text("pressOkToType")
                    clearTooltip: L10n.s.text("guideSearchClear")
                    remoteMode: false
                    maxLength: 100
                    onTextEdited: (text) => root.ctl.setQuery(text)
                    onSubmitted: root.ctl.submitSearch()
                    onClearRequested: root.ctl.clearSearch()
                    onExit: (direction) => root.exitSearch(direction)
                    onActiveFocusChanged: root.ctl.setSearchFocused(activeFocus)
                    // Back while typing: the page's guard (a search clears first).
                    Keys.onEscapePressed: root.ctl.back()
                    Keys.onBackPressed: root.ctl.back()
                }
                Row {
                    id: trailing
                    visible: !barSearch.visible
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    PhoneTap {
                        objectName: "phone.bar.search"
                        visible: root.ctl.compact
                        width: 48
                        height: 48
                        navZone: 2
                        label: L10n.s.text("search")
                        onTapped: root.ctl.revealSearch()
                        OlvoIcon {
                            objectName: "phone.bar.searchIcon"
                            anchors.centerIn: parent
                            icon: "search"
                            color: Theme.text
                            size: 23
                        }
                    }
                    PhoneTap {
                        objectName: "phone.bar.filter"
                        visible: root.ctl.compact && !root.ctl.leftPanel
                        width: 48
                        height: 48
                        navZone: 2
                        label: L10n.s.text("categories")
                        onTapped: root.ctl.openAllCategories()
                        OlvoIcon {
                            anchors.centerIn: parent
                            icon: "tune"
                            color: Theme.text
                            size: 23
                        }
                    }
                    Rectangle {
                        objectName: "phone.bar.count"
                        visible: !root.ctl.compact && root.ctl.countShown
                        anchors.verticalCenter: parent.verticalCenter
                        width: countText.implicitWidth + 20
                        height: countText.implicitHeight + 8
                        radius: 12
                        color: Theme.alpha("white", 0.08)
                        Text {
                            id: countText
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: String(root.ctl.countValue)
                            color: Theme.mutedText
                            font.family: Theme.caption.family
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            // -------------------------------------------------- list area
            Item {
                id: area
                objectName: "phone.list"
                anchors.top: bar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true

                Loader {
                    id: bodyLoader
                    anchors.fill: parent
                    // Every body opens at its start.
                    onLoaded: header.lastOffset = 0
                    sourceComponent: {
                        switch (root.ctl.body) {
                        case 1: return masterComponent
                        case 5: return liveComponent
                        case 4: return gridComponent
                        default: return fillComponent
                        }
                    }
                }
                Connections {
                    target: bodyLoader.item
                    ignoreUnknownSignals: true
                    function onContentYChanged() { root.onListMoved() }
                    // A list at its start stays there when the header above
                    // it changes (a turned window drops or brings back the
                    // chips); otherwise its first row would sit under the
                    // header, or below a gap.
                    function onTopMarginChanged() {
                        const v = bodyLoader.item
                        if (header.lastOffset <= 0)
                            v.contentY = v.originY - v.topMargin
                    }
                }

            }
            // The floating header: it scrolls away with the list and
            // comes back as soon as the list moves toward its start.
            // Drawn over the list's top margin, below the bar; pulled up
            // while the list moves on (0 shown, down to −height hidden).
            Item {
                id: headerClip
                y: bar.height
                width: parent.width
                height: root.ctl.headerExtent
                visible: height > 0
                clip: true
            Rectangle {
                id: header
                objectName: "phone.header"
                width: parent.width
                height: root.ctl.headerExtent
                color: HomeV2Colors.background
                y: pull
                property real pull: 0
                property real lastOffset: 0
                TvSearchField {
                    id: headerSearch
                    objectName: "phone.search"
                    property int navZone: 2
                    property bool navTextEntry: true
                    activeFocusOnTab: true
                    visible: !root.ctl.searchInBar
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    height: 44
                    textController: root.ctl.searchText
                    hint: L10n.s.text(root.ctl.searchHintKey)
                    focusedHint: L10n.s.text("pressOkToType")
                    clearTooltip: L10n.s.text("guideSearchClear")
                    remoteMode: false
                    maxLength: 100
                    onTextEdited: (text) => root.ctl.setQuery(text)
                    onSubmitted: root.ctl.submitSearch()
                    onClearRequested: root.ctl.clearSearch()
                    onExit: (direction) => root.exitSearch(direction)
                    onActiveFocusChanged: root.ctl.setSearchFocused(activeFocus)
                    // Back while typing: the page's guard (a search clears first).
                    Keys.onEscapePressed: root.ctl.back()
                    Keys.onBackPressed: root.ctl.back()
                }
                PhoneChipRow {
                    id: chipRow
                    objectName: "phone.chips"
                    visible: root.ctl.namesLoaded && !root.ctl.leftPanel
                    y: headerSearch.visible ? 52 : 0
                    width: parent.width
                    rowHeight: root.ctl.chipRowHeight
                    chips: root.ctl.chips
                    selectedIndex: root.ctl.selectedChip
                    onSelect: (i) => root.ctl.selectChip(i)
                    onAll: root.ctl.openAllCategories()
                }
            }
            }
        }

        // -------------------------------------------------- rail
        Item {
            id: railStrip
            objectName: "phone.rail"
            visible: root.ctl.railSide >= 0
            x: root.ctl.railSide === 0 ? 0 : parent.width - width
            width: Math.max(48, root.ctl.railSide === 0 ? root.leftInset : root.rightInset)
            height: parent.height
            LayoutMirroring.enabled: false
            PhoneNotchRail {
                anchors.fill: parent
                current: root.ctl.railCurrent
                onLeft: root.ctl.railSide === 0
                verticalInset: root.bottomInset
                onSelect: (t) => root.ctl.railSwitch(t)
            }
        }
    }

    // The header follows the list: pulled back while the list moves on,
    // shown again at once when it moves back.
    function onListMoved() {
        const v = bodyLoader.item
        if (!v)
            return
        const offset = v.contentY - v.originY + v.topMargin
        const delta = offset - header.lastOffset
        header.lastOffset = offset
        if (offset <= 0)
            header.pull = 0
        else if (delta > 0)
            header.pull = Math.max(-header.height, header.pull - delta)
        else
            header.pull = 0
        root.ctl.onScroll(offset)
        if (root.ctl.body === 1)
            root.ctl.onMasterScroll(v.contentHeight + v.originY - v.contentY - v.height)
    }

    // ------------------------------------------------------------ bodies

    Component {
        id: fillComponent
        Flickable {
            objectName: "phone.body.fill"
            topMargin: root.ctl.headerExtent
            contentHeight: Math.max(0, height - topMargin)
            boundsBehavior: Flickable.StopAtBounds
            Component.onCompleted: contentY = -topMargin
            // The lock card.
            PhoneTap {
                id: lockCard
                objectName: "phone.lockCard"
                visible: root.ctl.body === 2
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.right: parent.right
                anchors.rightMargin: 24
                y: 24
                height: Math.max(120, parent.height - 48)
                radius: 16
                navZone: 2
                label: L10n.s.text(root.ctl.lockCardKey)
                onTapped: root.ctl.unlockCategory()
                onVisibleChanged: if (visible) root.claimFirstFocus()
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: Theme.alpha("white", 0.04)
                    border.width: 1
                    border.color: Theme.alpha("white", 0.08)
                }
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 32
                    spacing: 0
                    OlvoIcon {
                        objectName: "phone.lockCard.icon"
                        anchors.horizontalCenter: parent.horizontalCenter
                        icon: "lock"
                        color: Theme.mutedText
                        size: 38
                    }
                    Item { width: 1; height: 12 }
                    Text {
                        objectName: "phone.lockCard.title"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: L10n.s.text(root.ctl.lockCardKey)
                        color: Theme.text
                        font.family: Theme.body.family
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    Item { width: 1; height: 6 }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: L10n.s.text("lockedCategoryCard")
                        color: Theme.mutedText
                        font.family: Theme.caption.family
                        font.pixelSize: 13
                    }
                }
            }
            // A hint line.
            Text {
                objectName: "phone.hint"
                visible: (root.ctl.body === 3 || root.ctl.body === 6)
                anchors.fill: parent
                anchors.margins: 24
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.ctl.hintKey === "" ? "" : L10n.s.text(root.ctl.hintKey)
                color: Theme.mutedText
                font.family: Theme.body.family
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
    }

    Component {
        id: liveComponent
        // Rows of `columns` cells: the list keeps the rows a fling leaves
        // behind and gives them the next ones instead of building new cells.
        ListView {
            id: live
            objectName: "phone.live"
            readonly property int columns: root.ctl.liveColumns(width)
            readonly property bool card: columns > 1
            readonly property real extent: root.ctl.liveRowExtent(width)
            readonly property real side: card ? 12 : 8
            // A card keeps 8 free at its end.
            readonly property real cellWidth: Math.floor((width - 2 * side) / columns)
            readonly property real cellHeight: extent + (card ? 8 : 0)
            topMargin: root.ctl.headerExtent + (root.ctl.leftPanel ? 6 : 0)
            bottomMargin: root.bottomInset + 8
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            // Rows of the view's columns, once the view has its width.
            model: width > 0 ? root.ctl.rowsOf(columns) : null
            // The rows come in at the top, below the margin.
            onModelChanged: contentY = originY - topMargin
            Component.onCompleted: contentY = -topMargin
            delegate: Item {
                id: row
                required property int index
                required property int first
                required property int count
                required property var cells
                required property bool present
                width: live.width
                height: live.cellHeight
                Repeater {
                    model: row.count
                    delegate: Item {
                        id: cell
                        required property int index
                        readonly property var item: row.cells[index] || {}
                        readonly property int itemIndex: row.first + index
                        readonly property bool present: item.present === true
                        // Mirrored from the right edge in a right-to-left layout.
                        x: root.rtl ? live.width - live.side - (index + 1) * live.cellWidth + (live.card ? 8 : 0)
                                    : live.side + index * live.cellWidth
                        width: live.cellWidth
                        height: live.cellHeight
                        // A row given to other items (a new list, a reused row)
                        // reads its cells anew.
                        Component.onCompleted: if (present) root.claimFirstFocus()
                        onItemChanged: if (present) root.claimFirstFocus()
                        onPresentChanged: if (present) root.claimFirstFocus()
                        PhoneLiveRow {
                            id: liveRow
                            objectName: "phone.live." + cell.itemIndex
                            visible: cell.present
                            width: cell.width - (live.card ? 8 : 0)
                            height: live.extent
                            title: cell.item.title || ""
                            rawName: cell.item.name || ""
                            picture: cell.item.picture || ""
                            streamUrl: cell.item.streamUrl || ""
                            category: cell.item.category || ""
                            card: live.card
                            showCategory: live.card
                            onTapped: root.ctl.openItem(cell.itemIndex)
                            onLongPressed: root.ctl.itemOptions(cell.itemIndex)
                            tapTarget.onActiveFocusChanged: if (tapTarget.activeFocus) live.positionViewAtIndex(row.index, ListView.Contain)
                            PhoneHeart {
                                objectName: "phone.live.heart." + cell.itemIndex
                                anchors.verticalCenter: parent.verticalCenter
                                navZone: 2
                                isFavourite: cell.item.favourite === true
                                label: isFavourite ? L10n.s.text("removeFromFavorites") : L10n.s.text("addToFavorites")
                                onTapped: root.ctl.toggleHeart(cell.itemIndex)
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: gridComponent
        // Rows of posters, kept and reused through a fling as the live rows are.
        ListView {
            id: grid
            objectName: "phone.grid"
            readonly property var metrics: root.ctl.gridMetrics(width)
            readonly property int columns: Math.max(1, metrics.columns)
            readonly property real cellWidth: metrics.cellWidth + 10
            readonly property real cellHeight: metrics.cellHeight + 10
            topMargin: root.ctl.headerExtent + 4
            bottomMargin: root.bottomInset + 12
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            // Rows of the view's columns, once the view has its width.
            model: width > 0 ? root.ctl.rowsOf(columns) : null
            // The rows come in at the top, below the margin.
            onModelChanged: contentY = originY - topMargin
            Component.onCompleted: contentY = -topMargin
            delegate: Item {
                id: row
                required property int index
                required property int first
                required property int count
                required property var cells
                required property bool present
                width: grid.width
                height: grid.cellHeight
                Repeater {
                    model: row.count
                    delegate: Item {
                        id: pcell
                        required property int index
                        readonly property var item: row.cells[index] || {}
                        readonly property int itemIndex: row.first + index
                        readonly property bool present: item.present === true
                        readonly property bool hidden: item.hidden === true
                        // 16 at the start; the cells' 10 of spacing follow each
                        // (mirrored from the right edge in a right-to-left layout).
                        x: root.rtl ? grid.width - 16 - (index + 1) * grid.cellWidth + 10
                                    : 16 + index * grid.cellWidth
                        width: grid.cellWidth
                        height: grid.cellHeight
                        PhonePosterPlaceholder {
                            visible: !pcell.present
                            width: grid.metrics.cellWidth
                            height: grid.metrics.cellHeight
                        }
                        PhoneLockedPoster {
                            objectName: "phone.poster.locked." + pcell.itemIndex
                            visible: pcell.present && pcell.hidden
                            lockKey: pcell.item.lockKey || "adultContentLocked"
                            width: grid.metrics.cellWidth
                            height: grid.metrics.cellWidth * 1.5
                            navZone: 2
                            onTapped: root.ctl.openItem(pcell.itemIndex)
                        }
                        Component.onCompleted: if (present) root.claimFirstFocus()
                        onItemChanged: if (present) root.claimFirstFocus()
                        onPresentChanged: if (present) root.claimFirstFocus()
                        PhonePosterCell {
                            id: posterCell
                            objectName: "phone.poster." + pcell.itemIndex
                            visible: pcell.present && !pcell.hidden
                            width: grid.metrics.cellWidth
                            height: grid.metrics.cellHeight
                            rawName: pcell.item.name || ""
                            type: pcell.item.type || ""
                            picture: pcell.item.picture || ""
                            headers: pcell.item.headers || ({})
                            progress: pcell.item.progress === undefined ? -1 : pcell.item.progress
                            showHeart: root.ctl.section === 1
                            isFavourite: pcell.item.favourite === true
                            titleSize: grid.metrics.titleSize
                            captionSize: grid.metrics.captionSize
                            onTapped: root.ctl.openItem(pcell.itemIndex)
                            onLongPressed: root.ctl.itemOptions(pcell.itemIndex)
                            onHeartTapped: root.ctl.toggleHeart(pcell.itemIndex)
                            tapTarget.navZone: 2
                            tapTarget.onActiveFocusChanged: if (tapTarget.activeFocus) grid.positionViewAtIndex(row.index, ListView.Contain)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: masterComponent
        ListView {
            id: master
            objectName: "phone.master"
            topMargin: root.ctl.headerExtent
            bottomMargin: root.bottomInset + 8
            boundsBehavior: Flickable.StopAtBounds
            model: root.ctl.hits
            Component.onCompleted: contentY = -topMargin
            Text {
                objectName: "phone.master.hint"
                parent: master
                visible: root.ctl.masterBody === 1
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.right: parent.right
                anchors.rightMargin: 24
                y: root.ctl.headerExtent + 24
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.ctl.masterHintKey === "" ? "" : L10n.s.text(root.ctl.masterHintKey)
                color: Theme.mutedText
                font.family: Theme.body.family
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            delegate: Item {
                id: hit
                required property var modelData
                required property int index
                width: master.width
                height: root.ctl.masterRowExtent()
                Component.onCompleted: if (index === 0) root.claimFirstFocus()
                // Anchored, not placed by x: the open part and the go button
                // change sides with the layout, the thumbnail leads.
                PhoneTap {
                    id: openPart
                    objectName: "phone.master." + hit.index
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.right: goButton.left
                    height: parent.height
                    radius: 14
                    navZone: 2
                    label: hit.modelData.title
                    onTapped: root.ctl.openHit(hit.index)
                    onActiveFocusChanged: if (activeFocus) master.positionViewAtIndex(hit.index, ListView.Contain)
                    PhoneThumb {
                        id: thumb
                        anchors.left: parent.left
                        anchors.leftMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 52
                        height: 78
                        picture: hit.modelData.picture
                        type: hit.modelData.type
                        headers: hit.modelData.headers
                        name: hit.modelData.title
                    }
                    Column {
                        anchors.left: thumb.right
                        anchors.leftMargin: 12
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            objectName: "phone.master.title"
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            text: hit.modelData.title
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: Theme.text
                            font.family: Theme.body.family
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "phone.master.caption"
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            text: hit.modelData.caption
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.mutedText
                            font.family: Theme.caption.family
                            font.pixelSize: 12
                        }
                    }
                }
                PhoneTap {
                    id: goButton
                    objectName: "phone.master.go." + hit.index
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: 48
                    radius: 24
                    navZone: 2
                    label: L10n.s.text("goToCategory")
                    onTapped: root.ctl.goToHitCategory(hit.index)
                    OlvoIcon {
                        anchors.centerIn: parent
                        icon: "folder"
                        color: Theme.mutedText
                        size: 22
                    }
                }
            }
        }
    }

    // ------------------------------------------------------------ sheet

    Loader {
        id: sheetLoader
        anchors.fill: parent
        active: root.ctl.sheetOpen
        z: 100
        sourceComponent: PhoneCategorySheet {
            rows: root.ctl.sheetRows
            textController: root.ctl.sheetText
            rowExtent: root.ctl.sheetRowExtent()
            bottomInset: root.bottomInset
            onChoose: (i) => root.ctl.chooseSheetRow(i)
            onClose: root.ctl.closeSheet()
            onFilterEdited: (text) => root.ctl.setSheetFilter(text)
        }
    }
}
