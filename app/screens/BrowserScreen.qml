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
        if (!root.injectedState) {
            own.attachRoute(root)
            own.start()
        }
        keys.forceActiveFocus()
    }
    // Keys of the screen (also those a focused button leaves).
    Keys.onPressed: (event) => { event.accepted = root.ctl.key(event.key) }

    Connections {
        target: root.ctl
        function onFocusRequested() { keys.forceActiveFocus() }
        function onCatFocusChanged() { catList.positionViewAtIndex(root.ctl.catFocus, ListView.Contain) }
        function onChFocusChanged() {
            if (root.ctl.isVod)
                grid.positionViewAtIndex(root.ctl.chFocus, GridView.Contain)
            else
                channelList.positionViewAtIndex(root.ctl.chFocus, ListView.Contain)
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
    Column {
        objectName: "browserLoadingPanel"
        visible: root.ctl.view === 1 || root.ctl.view === 2 || root.ctl.view === 3
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 520)
        spacing: 16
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
            text: root.ctl.view === 2 ? L10n.s.text("providerUnreachable") : L10n.s.text("loadingEllipsis")
            color: Theme.secondaryText
            font: Theme.body
            wrapMode: Text.WordWrap
        }
        Rectangle {
            visible: root.ctl.view !== 2
            width: parent.width
            height: 6
            radius: 3
            color: Theme.surface
            Rectangle {
                height: parent.height
                radius: 3
                color: Theme.brandAccent
                width: root.ctl.fraction >= 0 ? parent.width * Math.min(1, root.ctl.fraction) : parent.width * 0.3
            }
        }
        BrowserActionButton {
            visible: root.ctl.view === 2
            anchors.horizontalCenter: parent.horizontalCenter
            label: L10n.s.text("retry")
            primary: true
            autofocus: true
            onActivated: root.ctl._retrySection()
        }
    }

    // Busy: another section is preparing.
    Column {
        objectName: "browserBusy"
        visible: root.ctl.view === 4
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 560)
        spacing: 20
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: "\u231B"
            color: Theme.brandAccent
            font: Theme.displayLarge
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
            x: 24
            y: 24
            hasTap: true
            onTapped: root.ctl.navigateBack()
        }
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 80, 560)
            spacing: 14
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: root.ctl.loadError ? "\u2601" : "\u25A4"
                color: Theme.mutedText
                font: Theme.displayLarge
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
                      ? L10n.s.text("providerUnreachable") + (root.ctl.errorCode !== "" ? " (" + root.ctl.errorCode + ")" : "")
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
                anchors.horizontalCenter: parent.horizontalCenter
                label: root.ctl.loadError ? L10n.s.text("retry") : L10n.s.text("refresh")
                primary: true
                autofocus: true
                onActivated: { root.ctl._retrySection(); root.ctl._refocusGridWhenReady(0) }
            }
            BrowserActionButton {
                anchors.horizontalCenter: parent.horizontalCenter
                label: L10n.s.text("settingsBack")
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
        Row {
            id: topBar
            x: 16
            y: 12
            height: 44
            spacing: 12
            OlvoBackChip {
                size: 40
                hasTap: true
                onTapped: root.ctl.navigateBack()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: L10n.s.text(root.ctl.sectionTitleKey)
                color: Theme.text
                font: Theme.title
            }
        }

        Row {
            anchors.top: topBar.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right

            // Category column.
            Item {
                id: catColumn
                objectName: "browserCategories"
                width: 210
                height: parent.height
                opacity: root.ctl.zone === 0 ? 1 : 0.5
                BrowserZoneMark { active: root.ctl.zone === 0 }

                Rectangle {
                    id: catSearch
                    x: 8
                    y: 8
                    width: parent.width - 16
                    height: 40
                    radius: 10
                    color: Theme.surface
                    border.width: catInput.activeFocus ? 2 : 1
                    border.color: catInput.activeFocus ? Theme.brandAccent : Theme.outline
                    TextInput {
                        id: catInput
                        objectName: "browserCategorySearch"
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        verticalAlignment: TextInput.AlignVCenter
                        color: Theme.text
                        font: Theme.body
                        maximumLength: 100
                        clip: true
                        onTextEdited: root.ctl.setCatQuery(text)
                        onAccepted: keys.forceActiveFocus()
                        Keys.onEscapePressed: keys.forceActiveFocus()
                        Keys.onDownPressed: keys.forceActiveFocus()
                    }
                    Text {
                        anchors.fill: catInput
                        verticalAlignment: Text.AlignVCenter
                        visible: catInput.text === ""
                        textFormat: Text.PlainText
                        text: catInput.activeFocus ? L10n.s.text("searchCategoriesHint") : L10n.s.text("pressOkToType")
                        color: Theme.mutedText
                        font: Theme.body
                        elide: Text.ElideRight
                    }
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
                            Text {
                                visible: catRow.locked
                                textFormat: Text.PlainText
                                text: "\uD83D\uDD12"
                                font.pixelSize: 13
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
                width: parent.width - catColumn.width
                height: parent.height
                opacity: root.ctl.zone === 1 ? 1 : 0.6
                BrowserZoneMark { active: root.ctl.zone === 1 }

                // Header: the category and its count.
                Item {
                    id: header
                    width: parent.width
                    height: 38
                    Text {
                        objectName: "browserHeaderTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        x: 16
                        width: parent.width - 120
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
                            text: String(root.ctl.chCount)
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
                Text {
                    id: holdHint
                    anchors.top: header.bottom
                    x: 16
                    height: visible ? 22 : 0
                    visible: root.ctl.section === 1 && !root.ctl.catBlocked && root.ctl.chCount > 0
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
                    Column {
                        objectName: "browserLockedCard"
                        visible: root.ctl.catBlocked
                        anchors.centerIn: parent
                        spacing: 8
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            textFormat: Text.PlainText
                            text: "\uD83D\uDD12"
                            font.pixelSize: 40
                            color: Theme.secondaryText
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            textFormat: Text.PlainText
                            text: L10n.s.text("adultContentLocked")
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
                    }

                    Text {
                        visible: !root.ctl.catBlocked && root.ctl.chCount === 0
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
                            width: ListView.view.width
                            name: model.name
                            hint: model.hint
                            badge: model.badge
                            letter: model.letter
                            picture: model.picture
                            number: model.number
                            focusedRow: root.ctl.chFocus === index && root.ctl.zone === 1
                            previewed: root.ctl.chFocus === index && root.ctl.zone === 2
                            onTapped: root.ctl.tapItem(index)
                        }
                    }

                    // Movies and series: the poster grid.
                    GridView {
                        id: grid
                        objectName: "browserPosterGrid"
                        visible: root.ctl.isVod && !root.ctl.catBlocked && root.ctl.chCount > 0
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
                            width: grid.cellWidth - 12
                            title: model.title
                            year: model.year
                            badge: model.badge
                            letter: model.letter
                            picture: model.picture
                            placeholder: model.placeholder
                            blocked: model.blocked
                            height: grid.cellHeight - 12
                            focusedCell: root.ctl.chFocus === index && root.ctl.zone === 1
                            onTapped: root.ctl.tapItem(index)
                        }
                    }
                }
            }
        }
    }
}
