import QtQuick
import Olvo

// The TV browser of one catalogue section. Everything it decides lives in
// BrowserScreenState; this view lays out the state it is in: the waiting
// panels, or the category column and the channel list or poster grid.
FocusScope {
    id: root
    // Route properties.
    property int section: 0
    property bool focusSearch: false
    // A state made elsewhere (tests); otherwise the screen runs its own.
    property var injectedState: null
    readonly property var ctl: injectedState ? injectedState : own

    focus: true

    BrowserScreenState {
        id: own
        section: root.section
        focusSearch: root.focusSearch
        provider: typeof appProvider !== "undefined" ? appProvider : null
    }

    Component.onCompleted: {
        root.ctl.attachRoute(root)
        if (!root.injectedState)
            own.start()
        root.takeFocus()
    }
    // The keys go to the screen's key handler, or on the loading panel and
    // the busy and empty faces to their first button, which OK presses; a
    // change of face hands them on, so they never stay with a button that
    // is gone.
    function takeFocus() {
        if (root.ctl.view >= 1 && root.ctl.view <= 3)
            loadingPanel.forceActiveFocus()
        else if (root.ctl.view === 4)
            busyBack.forceActiveFocus()
        else if (root.ctl.view === 6)
            emptyRefresh.forceActiveFocus()
        else
            keys.forceActiveFocus()
    }
    readonly property int face: root.ctl.view
    // The items' zone holds the keys, not its search field above them: one
    // focus ring on screen.
    readonly property bool itemsHaveKeys: root.ctl.zone === 1 && !chSearch.activeFocus
    onFaceChanged: root.takeFocus()
    // Keys of the screen (also those a focused button leaves).
    Keys.onPressed: (event) => {
        event.accepted = root.ctl.onKey(event.isAutoRepeat ? 2 : 0, event.key, event.nativeScanCode)
    }
    Keys.onReleased: (event) => {
        if (!event.isAutoRepeat)
            event.accepted = root.ctl.onKey(1, event.key, event.nativeScanCode)
    }

    Connections {
        target: root.ctl
        function onFocusRequested() { root.takeFocus() }
        function onRootFocusRequested() { root.takeFocus() }
        function onSearchFocusRequested(node) {
            if (node === 1)
                catSearch.forceActiveFocus()
            else if (node === 3)
                chSearch.forceActiveFocus()
        }
        // Rows are centred by arithmetic on their fixed extents.
        function onScrollRequested(list, index) {
            if (list === 0)
                catList.positionViewAtIndex(index, ListView.Center)
            else if (list === 1)
                channelList.positionViewAtIndex(index, ListView.Center)
            else if (list === 2)
                grid.positionViewAtIndex(index, GridView.Center)
            else if (list === 3)
                masterList.positionViewAtIndex(index, ListView.Center)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.brandBackground
    }

    // The screen's key handler.
    Item {
        id: keys
        objectName: "browserKeys"
        anchors.fill: parent
        focus: true
    }

    // ---------------------------------------------------------- waiting states

    // The remote's Back: every state leaves through the screen's one Back path.
    TvRouteBackHandler { }

    // Preparing, failed and checking: the section's loading panel.
    Loader {
        id: loadingPanel
        objectName: "browserLoadingPanel"
        anchors.fill: parent
        active: root.ctl.view === 1 || root.ctl.view === 2 || root.ctl.view === 3
        sourceComponent: SectionLoadingPanel {
            focus: true
            title: L10n.s.text(root.ctl.sectionTitleKey)
            stage: root.ctl.stage
            received: root.ctl.received
            total: root.ctl.total
            fraction: root.ctl.fraction
            failed: root.ctl.view === 2
            hasRetry: root.ctl.view === 2
            onBackRequested: root.ctl.navigateBack()
            onRetryRequested: root.ctl._retrySection()
        }
    }

    // Busy: another section is preparing.
    Column {
        objectName: "browserBusy"
        visible: root.ctl.view === 4
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 560)
        spacing: 20
        OlvoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "hourglass"
            color: Theme.brandAccent
            size: Theme.displayLarge.pixelSize
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.text
            font: Theme.body
            text: root.ctl.view === 4
                  ? L10n.fill("loadBusyOther", {
                        "running": L10n.s.text(root.ctl.runningTitleKey),
                        "name": L10n.s.text(root.ctl.sectionTitleKey) })
                  : ""
        }
        BrowserActionButton {
            id: busyBack
            anchors.horizontalCenter: parent.horizontalCenter
            label: L10n.s.text("settingsBack")
            primary: true
            autofocus: true
            onActivated: root.ctl.navigateBack()
        }
    }

    // Loading.
    Column {
        objectName: "browserLoading"
        visible: root.ctl.view === 5
        anchors.centerIn: parent
        spacing: 14
        Rectangle {
            id: spinner
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            radius: 20
            color: "transparent"
            border.width: 4
            border.color: Theme.alpha(Theme.brandAccent, 0.35)
            Rectangle {
                width: 10
                height: 10
                radius: 5
                color: Theme.brandAccent
                x: parent.width / 2 - 5
                y: -3
            }
            RotationAnimation on rotation {
                running: root.ctl.view === 5 && !Motion.calm
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
            }
        }
        Text {
            textFormat: Text.PlainText
            text: L10n.s.text("loadingEllipsis")
            color: Theme.secondaryText
            font: Theme.body
        }
    }

    // The empty library.
    Item {
        objectName: "browserEmpty"
        visible: root.ctl.view === 6
        anchors.fill: parent
        OlvoBackChip {
            anchors.left: parent.left
            anchors.leftMargin: 24
            y: 24
            hasTap: true
            onTapped: root.ctl.navigateBack()
        }
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 80, 560)
            spacing: 14
            OlvoIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: !root.ctl.loadError ? "list" : root.ctl.errorCode === "storage" ? "error" : "cloud"
                color: Theme.mutedText
                size: Theme.displayLarge.pixelSize
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: L10n.s.text(root.ctl.sectionTitleKey)
                color: Theme.text
                font: Theme.headline
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.secondaryText
                font: Theme.body
                text: root.ctl.loadError
                      ? L10n.s.sectionLoadFailure(root.ctl.errorCode)
                      : L10n.s.text("emptySectionBody")
            }
            Text {
                visible: !root.ctl.loadError
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                font: Theme.caption
                text: L10n.s.text("emptyLibraryHint")
            }
            BrowserActionButton {
                id: emptyRefresh
                objectName: "browserEmptyRefresh"
                anchors.horizontalCenter: parent.horizontalCenter
                label: root.ctl.loadError ? L10n.s.text("retry") : L10n.s.text("refresh")
                primary: true
                autofocus: true
                KeyNavigation.down: emptyBack
                onActivated: { root.ctl._retrySection(); root.ctl._refocusGridWhenReady(0) }
            }
            BrowserActionButton {
                id: emptyBack
                objectName: "browserEmptyBack"
                anchors.horizontalCenter: parent.horizontalCenter
                label: L10n.s.text("settingsBack")
                KeyNavigation.up: emptyRefresh
                onActivated: root.ctl.navigateBack()
            }
        }
    }

    // ---------------------------------------------------------- the browser layout

    Item {
        objectName: "browserLayout"
        visible: root.ctl.view === 0
        anchors.fill: parent

        // Top bar.
        BrowserTopBar {
            id: topBar
            y: 4
            width: parent.width
            windowWidth: root.width
            zone: root.ctl.zone
            sectionTitleKey: root.ctl.sectionTitleKey
            onBackTapped: root.ctl.tapTopBack()
        }

        // The columns side by side from the start edge (anchors, so that a
        // right-to-left layout mirrors them as a whole).
        Item {
            anchors.top: topBar.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right

            // Category column.
            Item {
                id: catColumn
                objectName: "browserCategories"
                anchors.left: parent.left
                width: 210
                height: parent.height
                opacity: root.ctl.zone === 0 ? 1 : 0.5
                BrowserZoneMark { active: root.ctl.zone === 0 }

                TvSearchField {
                    id: catSearch
                    objectName: "browserCategorySearch"
                    x: 8
                    y: 8
                    width: parent.width - 16
                    textController: root.ctl.catSearchCtl
                    hint: L10n.s.text("searchCategoriesHint")
                    focusedHint: L10n.s.text("pressOkToType")
                    clearTooltip: L10n.s.text("guideSearchClear")
                    maxLength: 100
                    textInputAction: 0
                    textCapitalization: 0
                    onTextEdited: (text) => root.ctl.setCatQuery(text)
                    onSubmitted: keys.forceActiveFocus()
                    onClearRequested: root.ctl.clearCatQuery()
                    onExit: (direction) => root.ctl.onSearchExit(1, direction)
                    onEditingChanged: root.ctl.setTyping(editing)
                    onActiveFocusChanged: root.ctl.onSearchFocus(1, activeFocus)
                }

                Column {
                    visible: root.ctl.catsEmpty
                    anchors.top: catSearch.bottom
                    anchors.topMargin: 40
                    x: 12
                    width: parent.width - 24
                    spacing: 8
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        text: L10n.s.text("noResults")
                        color: Theme.secondaryText
                        font: Theme.body
                    }
                    Text {
                        visible: root.ctl.isVod && root.ctl.catQuery.trim() !== ""
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: root.ctl.section === 2 ? L10n.s.text("tryMasterSearchSeries") : L10n.s.text("tryMasterSearchMovies")
                        color: Theme.mutedText
                        font: Theme.caption
                    }
                }

                ListView {
                    id: catList
                    objectName: "browserCategoryList"
                    anchors.top: catSearch.bottom
                    anchors.topMargin: 8
                    anchors.bottom: parent.bottom
                    x: 8
                    width: parent.width - 16
                    clip: true
                    spacing: 1
                    cacheBuffer: 1200
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.ctl.categories
                    delegate: Rectangle {
                        id: catRow
                        objectName: "browserCategoryRow" + index
                        required property int index
                        required property string label
                        required property bool selected
                        required property bool locked
                        readonly property bool focusedRow: root.ctl.catFocus === index && root.ctl.zone === 0
                        width: ListView.view.width
                        height: 44
                        radius: 8
                        color: focusedRow ? Theme.brandAccent : selected ? Theme.alpha(Theme.brandAccent, 0.1) : "transparent"
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 12
                            width: parent.width - 24
                            spacing: 6
                            Text {
                                width: Math.min(implicitWidth, parent.width - (catRow.locked ? 19 : 0))
                                textFormat: Text.PlainText
                                text: catRow.label
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: catRow.focusedRow ? Theme.onPrimary : catRow.selected ? Theme.brandAccent : Theme.secondaryText
                                font.family: Theme.body.family
                                font.pixelSize: Theme.body.pixelSize
                                font.weight: catRow.focusedRow || catRow.selected ? Font.DemiBold : Font.Normal
                            }
                            OlvoIcon {
                                visible: catRow.locked
                                anchors.verticalCenter: parent.verticalCenter
                                icon: "lock"
                                size: 13
                                opacity: 0.8
                                color: catRow.focusedRow ? Theme.onPrimary : Theme.secondaryText
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.ctl.tapCategory(catRow.index)
                        }
                    }
                }
            }

            // Item column.
            Item {
                id: itemColumn
                objectName: "browserItems"
                anchors.left: catColumn.right
                width: parent.width - catColumn.width - (previewColumn.visible ? previewColumn.width : 0)
                height: parent.height
                opacity: root.ctl.zone === 1 || (root.ctl.section === 0 && root.ctl.zone === 2) ? 1 : 0.6
                BrowserZoneMark { active: root.ctl.zone === 1 }

                // Header: the category and its count.
                Item {
                    id: header
                    width: parent.width
                    height: 38
                    Text {
                        objectName: "browserHeaderTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        width: parent.width - 120
                        horizontalAlignment: Text.AlignLeft // mirrored with the layout
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        text: root.ctl.headerTitle
                        color: Theme.text
                        font: Theme.title
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        width: countText.implicitWidth + 16
                        height: 22
                        radius: 11
                        color: Theme.surface
                        Text {
                            id: countText
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: root.ctl.masterActive && root.ctl.master
                                  ? String(root.ctl.master.countShown) + (root.ctl.master.capped || (root.ctl.master.total < 0 && root.ctl.master.hasMore) ? "+" : "")
                                  : String(root.ctl.chCount) + (root.ctl.liveSearchActive && root.ctl.liveCapped ? "+" : "")
                            color: Theme.secondaryText
                            font: Theme.caption
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.outline
                    }
                }
                TvSearchField {
                    id: chSearch
                    objectName: "browserItemSearch"
                    anchors.top: header.bottom
                    anchors.topMargin: 8
                    x: 12
                    width: parent.width - 24
                    textController: root.ctl.chSearchCtl
                    hint: root.ctl.section === 1 ? L10n.s.text("searchMoviesHint")
                        : root.ctl.section === 2 ? L10n.s.text("searchSeriesHint") : L10n.s.text("searchChannelsHint")
                    focusedHint: L10n.s.text("pressOkToType")
                    clearTooltip: L10n.s.text("guideSearchClear")
                    maxLength: 100
                    textInputAction: 0
                    textCapitalization: 0
                    onTextEdited: (text) => root.ctl.setChQuery(text)
                    onSubmitted: root.ctl.submitChQuery()
                    onClearRequested: root.ctl.clearChQuery()
                    onExit: (direction) => root.ctl.onSearchExit(3, direction)
                    onEditingChanged: root.ctl.setTyping(editing)
                    onActiveFocusChanged: root.ctl.onSearchFocus(3, activeFocus)
                }
                Text {
                    id: minCharsHint
                    anchors.top: chSearch.bottom
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    height: visible ? 22 : 0
                    visible: root.ctl.chQuery.trim().length === 1
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: L10n.s.text("masterSearchMinChars")
                    color: Theme.mutedText
                    font: Theme.caption
                }
                Text {
                    id: cappedHint
                    anchors.top: minCharsHint.bottom
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    height: visible ? 22 : 0
                    visible: root.ctl.liveSearchActive && root.ctl.liveCapped
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: L10n.s.text("masterSearchCapped")
                    color: Theme.mutedText
                    font: Theme.caption
                }
                Text {
                    id: holdHint
                    anchors.top: cappedHint.bottom
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    height: visible ? 22 : 0
                    visible: root.ctl.section === 1 && !root.ctl.masterActive && !root.ctl.catBlocked && root.ctl.chCount > 0
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: L10n.s.text("movieHoldHint")
                    color: Theme.mutedText
                    font: Theme.caption
                }

                Item {
                    id: body
                    anchors.top: holdHint.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width

                    // The locked category.
                    // Master search: its results replace the grid.
                    Item {
                        objectName: "browserMasterResults"
                        visible: root.ctl.masterActive
                        anchors.fill: parent
                        Column {
                            anchors.centerIn: parent
                            visible: root.ctl.master !== null && root.ctl.master.hitCount === 0
                            spacing: 12
                            BusyIndicatorRing {
                                anchors.horizontalCenter: parent.horizontalCenter
                                visible: root.ctl.master !== null && (root.ctl.master.loading || root.ctl.master.loadingMore)
                                width: 26
                                height: 26
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: root.ctl.master !== null && (root.ctl.master.loading || root.ctl.master.failed)
                                      ? L10n.s.text("masterSearchPreparing") : L10n.s.text("noResults")
                                color: Theme.secondaryText
                                font: Theme.body
                            }
                        }
                        Text {
                            id: cappedLine
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            height: visible ? 22 : 0
                            visible: root.ctl.master !== null && root.ctl.master.capped && root.ctl.master.hitCount > 0
                            textFormat: Text.PlainText
                            text: L10n.s.text("masterSearchCapped")
                            color: Theme.mutedText
                            font: Theme.caption
                        }
                        ListView {
                            id: masterList
                            objectName: "browserMasterList"
                            anchors.top: cappedLine.bottom
                            anchors.bottom: parent.bottom
                            x: 8
                            width: parent.width - 16
                            clip: true
                            cacheBuffer: Motion.lowTier ? 300 : 800
                            boundsBehavior: Flickable.StopAtBounds
                            model: root.ctl.masterHits
                            delegate: Item {
                                id: hitRow
                                required property int index
                                width: ListView.view.width
                                height: 80
                                MasterResultRowController {
                                    id: rowCtl
                                    rowFocused: root.ctl.masterFocus === hitRow.index && root.itemsHaveKeys
                                    actionFocused: rowFocused && root.ctl.masterCol === 1
                                    onActivated: root.ctl.tapMasterRow(hitRow.index)
                                    onGoToCategory: root.ctl.tapMasterCategory(hitRow.index)
                                }
                                Component.onCompleted: root.ctl.configureMasterRow(rowCtl, hitRow.index)
                                MasterResultRow {
                                    width: parent.width
                                    height: 76
                                    row: rowCtl
                                }
                            }
                        }
                    }

                    Column {
                        objectName: "browserLockedCard"
                        visible: root.ctl.catBlocked && !root.ctl.masterActive && !root.ctl.liveSearchActive
                        anchors.centerIn: parent
                        spacing: 8
                        OlvoIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            icon: "lock"
                            size: 40
                            color: Theme.secondaryText
                        }
                        Text {
                            objectName: "browserLockedTitle"
                            anchors.horizontalCenter: parent.horizontalCenter
                            textFormat: Text.PlainText
                            text: L10n.s.text(root.ctl.lockCardKey)
                            color: Theme.text
                            font: Theme.body
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            textFormat: Text.PlainText
                            text: L10n.s.text("lockedCategoryCard")
                            color: Theme.mutedText
                            font: Theme.caption
                        }
                        TapHandler { onTapped: root.ctl.tapLockedCard() }
                    }

                    Text {
                        visible: !root.ctl.catBlocked && !root.ctl.masterActive && root.ctl.chCount === 0
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: root.ctl.isVod ? L10n.s.text("noResults") : L10n.s.text("noChannels")
                        color: Theme.secondaryText
                        font: Theme.body
                    }

                    // Live and radios: the channel list.
                    ListView {
                        id: channelList
                        objectName: "browserChannelList"
                        visible: !root.ctl.isVod && !root.ctl.catBlocked && root.ctl.chCount > 0
                        anchors.fill: parent
                        anchors.margins: 8
                        clip: true
                        spacing: 2
                        cacheBuffer: 2000
                        boundsBehavior: Flickable.StopAtBounds
                        model: root.ctl.isVod ? null : root.ctl.items
                        delegate: BrowserChannelRow {
                            required property int index
                            required property var model
                            objectName: "browserChannelRow" + index
                            width: ListView.view.width
                            name: model.name
                            hint: model.hint
                            badge: model.badge
                            letter: model.letter
                            picture: model.picture
                            number: model.number
                            focusedRow: root.ctl.chFocus === index && root.itemsHaveKeys
                            previewed: root.ctl.chFocus === index && root.ctl.zone === 2
                            onTapped: root.ctl.tapItem(index)
                        }
                    }

                    // Movies and series: the poster grid.
                    GridView {
                        id: grid
                        objectName: "browserPosterGrid"
                        visible: root.ctl.isVod && !root.ctl.masterActive && !root.ctl.catBlocked && root.ctl.chCount > 0
                        anchors.fill: parent
                        leftMargin: 12
                        topMargin: 12
                        clip: true
                        cacheBuffer: Motion.lowTier ? 300 : 800
                        boundsBehavior: Flickable.StopAtBounds
                        cellWidth: (width - 12) / Math.max(1, root.ctl.gridColumns)
                        cellHeight: root.ctl.gridRowExtent
                        onWidthChanged: root.ctl.setGridWidth(width)
                        Component.onCompleted: root.ctl.setGridWidth(width)
                        model: root.ctl.isVod ? root.ctl.items : null
                        delegate: BrowserPosterCell {
                            required property int index
                            required property var model
                            objectName: "browserPosterCell" + index
                            width: grid.cellWidth - 12
                            title: model.title
                            year: model.year
                            badge: model.badge
                            letter: model.letter
                            picture: model.picture
                            kind: model.kind
                            headers: model.headers
                            placeholder: model.placeholder
                            blocked: model.blocked
                            lockKey: model.lockKey || "adultContentLocked"
                            favorite: model.favorite
                            height: grid.cellHeight - 12
                            focusedCell: root.ctl.chFocus === index && root.itemsHaveKeys
                            onTapped: root.ctl.tapItem(index)
                            onHeld: root.ctl.holdItem(index)
                        }
                    }
                }
            }

            // Preview column of live and radios: the focused channel as a still card.
            Item {
                id: previewColumn
                objectName: "browserPreview"
                anchors.left: itemColumn.right
                visible: !root.ctl.isVod
                width: root.ctl.previewWidthFor(root.width, root.height)
                height: parent.height
                opacity: root.ctl.zone === 2 ? 1 : 0.72
                BrowserZoneMark { active: root.ctl.zone === 2 }
                readonly property var info: root.ctl.focused
                readonly property bool hasChannel: info.name !== undefined

                Column {
                    x: 16
                    y: 8
                    width: parent.width - 32
                    spacing: 12
                    Rectangle {
                        width: parent.width
                        height: width * 9 / 16
                        radius: 12
                        border.width: 1
                        border.color: root.ctl.zone === 2 ? Theme.alpha(Theme.brandAccent, 0.5) : Theme.outline
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Theme.raisedSurface }
                            GradientStop { position: 1; color: Theme.surface }
                        }
                        Column {
                            anchors.centerIn: parent
                            width: parent.width - 24
                            spacing: 12
                            BrowserLogo {
                                visible: previewColumn.hasChannel
                                anchors.horizontalCenter: parent.horizontalCenter
                                size: 72
                                letter: previewColumn.hasChannel ? previewColumn.info.letter : "?"
                                picture: previewColumn.hasChannel ? previewColumn.info.picture : ""
                            }
                            Text {
                                visible: previewColumn.hasChannel
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                text: previewColumn.hasChannel ? previewColumn.info.name : ""
                                color: Theme.text
                                font: Theme.body
                            }
                            OlvoIcon {
                                objectName: "browserPreviewSectionIcon"
                                visible: !previewColumn.hasChannel
                                anchors.horizontalCenter: parent.horizontalCenter
                                icon: root.ctl.section === 3 ? "target" : "tile"
                                color: Theme.text
                                size: Theme.displayLarge.pixelSize
                            }
                            Text {
                                visible: previewColumn.hasChannel && previewColumn.info.group !== ""
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                text: previewColumn.hasChannel ? previewColumn.info.group : ""
                                color: Theme.mutedText
                                font: Theme.caption
                            }
                        }
                        MouseArea {
                            objectName: "browserPreviewCard"
                            anchors.fill: parent
                            onClicked: root.ctl.tapPreview()
                            onDoubleClicked: root.ctl.doubleTapPreview()
                        }
                    }
                    Row {
                        visible: previewColumn.hasChannel
                        width: parent.width
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            text: previewColumn.hasChannel ? previewColumn.info.name : ""
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, previewColumn.width - 120)
                            color: Theme.text
                            font: Theme.title
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 5
                            height: 5
                            radius: 2.5
                            color: Theme.tone("danger")
                            SequentialAnimation on opacity {
                                running: !Motion.calm && previewColumn.visible
                                loops: Animation.Infinite
                                NumberAnimation { from: 1; to: 0.2; duration: 1200 }
                                NumberAnimation { from: 0.2; to: 1; duration: 1200 }
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: L10n.s.text("liveBadge")
                            color: Theme.tone("danger")
                            font: Theme.caption
                        }
                    }
                    // Guide box: now and next from the guide, else the programme hint.
                    Column {
                        id: guideBox
                        visible: previewColumn.hasChannel
                        width: parent.width
                        spacing: 4
                        readonly property bool hasNow: previewColumn.info.nowTitle !== undefined
                        readonly property bool hasNext: previewColumn.info.nextTitle !== undefined
                        readonly property bool hasHint: previewColumn.hasChannel && previewColumn.info.hint !== ""
                        Row {
                            readonly property bool guide: guideBox.hasNow || guideBox.hasNext || guideBox.hasHint
                            width: parent.width
                            spacing: 4
                            OlvoIcon {
                                id: guideNowIcon
                                visible: parent.guide
                                anchors.verticalCenter: parent.verticalCenter
                                icon: "tile"
                                color: Theme.mutedText
                                size: Theme.caption.pixelSize
                            }
                            Text {
                                width: parent.width - (guideNowIcon.visible ? guideNowIcon.width + parent.spacing : 0)
                                horizontalAlignment: Text.AlignLeft
                                textFormat: Text.PlainText
                                text: parent.guide ? L10n.s.text("guideNow").toUpperCase() : L10n.s.text("channelInfo")
                                color: Theme.mutedText
                                font: Theme.caption
                            }
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: guideBox.hasNow ? previewColumn.info.nowTitle
                                : guideBox.hasHint ? previewColumn.info.hint
                                : guideBox.hasNext ? "" : L10n.s.text("programInfoUnavailable")
                            visible: text !== ""
                            color: Theme.text
                            font: Theme.body
                        }
                        Text {
                            visible: guideBox.hasNow
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            text: guideBox.hasNow ? previewColumn.info.nowTime : ""
                            color: Theme.secondaryText
                            font: Theme.caption
                        }
                        Text {
                            visible: guideBox.hasNow && previewColumn.info.nowDescription !== ""
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: guideBox.hasNow ? previewColumn.info.nowDescription : ""
                            color: Theme.mutedText
                            font: Theme.caption
                        }
                        Text {
                            visible: guideBox.hasNext
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            topPadding: 6
                            textFormat: Text.PlainText
                            text: L10n.s.text("upNext")
                            color: Theme.mutedText
                            font: Theme.caption
                        }
                        Text {
                            visible: guideBox.hasNext
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            text: guideBox.hasNext ? previewColumn.info.nextTitle + "  " + previewColumn.info.nextTime : ""
                            color: Theme.secondaryText
                            font: Theme.body
                        }
                    }
                    // Actions: Watch Now, favourite, mute.
                    Row {
                        width: parent.width
                        spacing: 8
                        Rectangle {
                            objectName: "browserWatchNow"
                            width: Math.min(240, watch.implicitWidth + 32)
                            height: 38
                            radius: 10
                            color: previewColumn.hasChannel ? Theme.brandAccent : Theme.surface
                            border.width: root.ctl.zone === 2 && root.ctl.previewAction === 0 ? 2 : 0
                            border.color: Theme.text
                            OlvoLabel {
                                id: watch
                                objectName: "browserWatchNowLabel"
                                anchors.centerIn: parent
                                label: L10n.s.text("watchNow")
                                color: previewColumn.hasChannel ? Theme.onPrimary : Theme.mutedText
                                font: Theme.label
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: previewColumn.hasChannel
                                onClicked: root.ctl.tapWatchNow()
                            }
                        }
                        Rectangle {
                            id: previewHeart
                            objectName: "browserPreviewFavorite"
                            readonly property bool favorite: previewColumn.info.favorite === true
                            readonly property bool focusedAction: root.ctl.zone === 2 && root.ctl.previewAction === 1
                            visible: previewColumn.hasChannel
                            width: 38
                            height: 38
                            radius: 10
                            color: favorite ? Theme.alpha(Theme.tone("danger"), 0.18) : Theme.surface
                            border.width: focusedAction ? 2 : 1
                            border.color: focusedAction ? Theme.text : (favorite ? Theme.tone("danger") : Theme.outline)
                            Behavior on color { ColorAnimation { duration: 150 } }
                            Behavior on border.color { ColorAnimation { duration: 150 } }
                            OlvoIcon {
                                anchors.centerIn: parent
                                icon: previewHeart.favorite ? "heart" : "heart_outline"
                                color: previewHeart.favorite ? Theme.tone("danger") : Theme.mutedText
                                size: 18
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: root.ctl.togglePreviewFavorite()
                            }
                        }
                        Rectangle {
                            width: 38
                            height: 38
                            radius: 10
                            color: Theme.surface
                            border.width: root.ctl.zone === 2 && root.ctl.previewAction === 2 ? 2 : 1
                            border.color: root.ctl.zone === 2 && root.ctl.previewAction === 2 ? Theme.text : Theme.outline
                            OlvoIcon {
                                anchors.centerIn: parent
                                icon: root.ctl.previewMuted ? "close" : "volume"
                                color: root.ctl.previewMuted ? Theme.mutedText : Theme.brandAccent
                                size: 16
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: root.ctl._togglePreviewMute()
                            }
                        }
                    }
                }
            }
        }
    }

    // The section picker.
    Rectangle {
        objectName: "browserSectionPicker"
        visible: root.ctl.pickerOpen
        anchors.fill: parent
        color: Theme.alpha(Theme.background, 0.54)
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 80, 620)
            height: pickerColumn.implicitHeight + 48
            radius: 18
            color: Theme.surface
            border.width: 1
            border.color: Theme.outline
            Column {
                id: pickerColumn
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 14
                // The texts span the box and start at its reading side.
                Text {
                    objectName: "browserPickerTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                    text: L10n.s.text("contentLibrary")
                    color: Theme.text
                    font: Theme.headline
                }
                Text {
                    objectName: "browserPickerSubtitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: L10n.s.text("chooseBrowse")
                    color: Theme.secondaryText
                    font: Theme.body
                }
                Row {
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: [["liveTv", "tile"], ["movies", "play"], ["series", "list"], ["radios", "target"]]
                        delegate: BrowserOption {
                            required property var modelData
                            required property int index
                            width: (pickerColumn.width - 30) / 4
                            icon: modelData[1]
                            label: L10n.s.text(modelData[0])
                            focusedOption: root.ctl.pickerCursor === index
                            current: root.ctl.section === index
                            onTapped: root.ctl.pickSection(index)
                        }
                    }
                }
                OlvoLabel {
                    objectName: "browserPickerHint"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WordWrap
                    label: L10n.s.directed(L10n.s.text("dpadLibraryHint"))
                    color: Theme.mutedText
                    font: Theme.caption
                }
            }
        }
    }
}
