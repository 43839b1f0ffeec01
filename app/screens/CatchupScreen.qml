import QtQuick
import Olvo

// The catch-up screen. CatchupScreenState decides everything; this view
// lays out the header with its time-shift chip, the gate while no index is
// ready, and the body: rail, channels and programmes side by side on wide
// windows, chips over the channels (or the programmes alone) on narrow ones.
FocusScope {
    id: root
    objectName: "catchupScreen"
    // A state made elsewhere (tests); otherwise the screen runs its own.
    property var injectedState: null
    readonly property var ctl: injectedState ? injectedState : own
    // Zones, as the controller numbers them.
    readonly property int zHeader: 0
    readonly property int zSearch: 1
    readonly property int zRail: 2
    readonly property int zChannels: 3
    readonly property int zDays: 4
    readonly property int zProgs: 5

    focus: true
    // Texts that span a width set their alignment, so that it mirrors with
    // the layout: one left unset follows its own words' direction, and a
    // Latin name would start at the far side of an Arabic row.
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    CatchupScreenState {
        id: own
        provider: typeof appProvider !== "undefined" ? appProvider : null
    }

    onWidthChanged: if (width > 0) root.ctl.viewWidth = width
    Component.onCompleted: {
        root.ctl.setRightToLeft(L10n.rightToLeft)
        if (width > 0)
            root.ctl.viewWidth = width
        if (!root.injectedState) {
            own.attachRoute(root)
            own.start()
        }
        keys.forceActiveFocus()
    }

    function reveal(list, index, extent) {
        if (!list || list.height <= 0)
            return
        if (index < 0) {
            list.contentY = list.originY
            return
        }
        const horizontal = list.orientation === ListView.Horizontal
        const offset = horizontal ? list.contentX - list.originX : list.contentY - list.originY
        const viewport = horizontal ? list.width : list.height
        const content = horizontal ? list.contentWidth : list.contentHeight
        const t = root.ctl.revealTarget(offset, viewport, content - viewport, index, extent)
        if (t < 0)
            return
        if (horizontal)
            list.contentX = list.originX + t
        else
            list.contentY = list.originY + t
    }

    Connections {
        target: root.ctl
        function onFocusRequested() { keys.forceActiveFocus() }
        function onRevealRequested(list, index) {
            if (list === 0)
                root.reveal(railList, index, 45)
            else if (list === 1)
                root.reveal(chipList, index, 140)
            else if (list === 2)
                root.reveal(channelList, index, 56)
            else if (list === 3)
                root.reveal(dayList, index, 120)
            else
                root.reveal(progList, index, 64)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // The screen's one focus node: every key goes to the controller.
    Item {
        id: keys
        objectName: "catchupKeys"
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => {
            event.accepted = root.ctl.onKey(event.isAutoRepeat ? 2 : 0, event.key, event.nativeScanCode)
        }
        Keys.onReleased: (event) => {
            if (!event.isAutoRepeat)
                event.accepted = root.ctl.onKey(1, event.key, event.nativeScanCode)
        }
    }

    TvRouteBackHandler { }

    // ---------------------------------------------------------- header

    Item {
        id: header
        objectName: "catchupHeader"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 72

        Row {
            id: headerStart
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 12
            OlvoBackChip {
                objectName: "catchupBack"
                size: 36
                hasTap: true
                semanticLabel: L10n.s.text("settingsBack")
                highlighted: root.ctl.zone === root.zHeader && root.ctl.hdr === 0
                anchors.verticalCenter: parent.verticalCenter
                onTapped: root.ctl._leave()
            }
            OlvoIcon {
                visible: root.ctl.showHistoryIcon
                anchors.verticalCenter: parent.verticalCenter
                icon: "history"
                color: Theme.accent
                size: 22
            }
            Text {
                id: title
                objectName: "catchupTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.s.text("catchupTitle")
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Rectangle {
                visible: root.ctl.showDetail
                width: 1
                height: 36
                color: Theme.outline
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            objectName: "catchupDetail"
            horizontalAlignment: Text.AlignLeft
            visible: root.ctl.showDetail
            anchors {
                left: headerStart.right; leftMargin: 12
                right: headerEnd.left; rightMargin: 12
                verticalCenter: parent.verticalCenter
            }
            text: root.ctl.detailLine
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.secondaryText
            font.pixelSize: Theme.body.pixelSize
        }
        Row {
            id: headerEnd
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 12
            // The time-shift chip.
            Rectangle {
                id: shiftChip
                objectName: "catchup-shift-chip"
                visible: root.ctl.ready
                readonly property bool focusedChip: root.ctl.zone === root.zHeader && root.ctl.hdr === 1
                readonly property bool lit: focusedChip || root.ctl.shiftEdit
                height: 34
                width: chipRow.implicitWidth + 24
                radius: height / 2
                anchors.verticalCenter: parent.verticalCenter
                color: lit ? Theme.raisedSurface : Theme.surface
                border.width: lit ? 2 : 1
                border.color: lit ? Theme.accent : Theme.outline
                TapHandler {
                    enabled: !root.ctl.shiftEdit
                    onTapped: root.ctl._onShiftTap()
                }
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 8
                    OlvoIcon {
                        visible: !root.ctl.shiftEdit
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "clock"
                        color: Theme.softText
                        size: Theme.body.pixelSize
                    }
                    Text {
                        visible: !root.ctl.shiftEdit && root.ctl.showChipTitle
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.s.text("timeShift")
                        textFormat: Text.PlainText
                        color: Theme.secondaryText
                        font.pixelSize: 12
                    }
                    Rectangle {
                        objectName: "catchupShiftLess"
                        visible: root.ctl.shiftEdit
                        width: 28; height: 28; radius: 14
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.surface
                        border.width: 1
                        border.color: Theme.outline
                        Accessible.role: Accessible.Button
                        Accessible.name: L10n.s.text("catchupShiftLess")
                        Text { anchors.centerIn: parent; text: "\u2212"; textFormat: Text.PlainText; color: Theme.text; font.pixelSize: 16 }
                        TapHandler { onTapped: root.ctl._bumpShift(-1) }
                    }
                    Text {
                        objectName: "catchupShiftValue"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.ctl.shiftText
                        textFormat: Text.PlainText
                        LayoutMirroring.enabled: false
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.NoWrap
                        color: Theme.text
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    Rectangle {
                        objectName: "catchupShiftMore"
                        visible: root.ctl.shiftEdit
                        width: 28; height: 28; radius: 14
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.surface
                        border.width: 1
                        border.color: Theme.outline
                        Accessible.role: Accessible.Button
                        Accessible.name: L10n.s.text("catchupShiftMore")
                        Text { anchors.centerIn: parent; text: "+"; textFormat: Text.PlainText; color: Theme.text; font.pixelSize: 16 }
                        TapHandler { onTapped: root.ctl._bumpShift(1) }
                    }
                }
                Accessible.role: Accessible.Button
                Accessible.name: L10n.s.text("timeShift")
                Accessible.description: L10n.s.text("timeShiftBody")
            }
            AppClockChip {
                visible: root.ctl.clockChip && root.ctl.clockShown
                anchors.verticalCenter: parent.verticalCenter
            }
            AppClockChip {
                // The plain clock text of narrow headers.
                visible: !root.ctl.clockChip && root.ctl.clockShown
                color: "transparent"
                border.width: 0
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.outline
        }
    }

    // ---------------------------------------------------------- search strip

    Item {
        id: searchStrip
        objectName: "catchupSearchStrip"
        visible: root.ctl.ready
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: visible ? (root.height >= 420 ? 44 : 40) + 12 : 0
        // The field holds the strip's focus (typing or not).
        readonly property bool fieldFocused: root.ctl.zone === root.zSearch && root.ctl.searchPos === 0
        // A click on the field focuses it and starts typing, as OK does.
        function clicked() {
            root.ctl.stripPressed()
            root.ctl.onKey(0, Qt.Key_Return)
            root.ctl.onKey(1, Qt.Key_Return)
        }
        Rectangle {
            objectName: "catchup-search"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            width: Math.min(520, parent.width - 32)
            height: searchStrip.height - 12
            radius: height / 2
            color: Theme.surface
            border.width: searchStrip.fieldFocused ? 2 : 1
            border.color: searchStrip.fieldFocused ? Theme.accent : Theme.outline
            TapHandler { onTapped: searchStrip.clicked() }
            OlvoIcon {
                id: searchIcon
                objectName: "catchupSearchIcon"
                anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                icon: "search"
                color: Theme.mutedText
                size: 15
            }
            TextInput {
                id: searchInput
                objectName: "catchupSearchInput"
                anchors { left: searchIcon.right; leftMargin: 8; right: clearRing.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                readOnly: !root.ctl.searchEditing
                maximumLength: 64
                clip: true
                color: Theme.text
                font.pixelSize: Theme.label.pixelSize
                selectByMouse: true
                onTextEdited: root.ctl.setSearchText(text)
                onAccepted: root.ctl.submitSearch()
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Up) { root.ctl.searchExit(0); event.accepted = true }
                    else if (event.key === Qt.Key_Down) { root.ctl.searchExit(1); event.accepted = true }
                    else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) { root.ctl.searchExit(2); event.accepted = true }
                }
                // As the guide's field: "Press OK to type" while the strip
                // holds the focus and is not typing, else the hint.
                Text {
                    objectName: "catchupSearchPrompt"
                    visible: searchInput.text.length === 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.s.text(searchStrip.fieldFocused && !root.ctl.searchEditing ? "pressOkToType" : "masterSearchMinChars")
                    textFormat: Text.PlainText
                    color: Theme.mutedText
                    font.pixelSize: Theme.label.pixelSize
                }
                Connections {
                    target: root.ctl
                    function onSearchChanged() {
                        if (searchInput.text !== root.ctl.searchText)
                            searchInput.text = root.ctl.searchText
                    }
                    function onEditRequested() { searchInput.forceActiveFocus() }
                }
            }
            // A click on the text while not typing starts typing, as a click
            // anywhere else on the strip does (the text would take it).
            MouseArea {
                anchors.fill: searchInput
                enabled: !root.ctl.searchEditing
                onClicked: searchStrip.clicked()
            }
            Rectangle {
                id: clearRing
                objectName: "catchup-search-clear-ring"
                visible: searchInput.text.length > 0
                anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
                width: 28; height: 28; radius: 14
                color: "transparent"
                border.width: root.ctl.zone === root.zSearch && root.ctl.searchPos === 1 ? 2 : 0
                border.color: Theme.accent
                Accessible.role: Accessible.Button
                Accessible.name: L10n.s.text("guideSearchClear")
                OlvoIcon { anchors.centerIn: parent; icon: "close"; color: Theme.mutedText; size: 13 }
                TapHandler { onTapped: root.ctl.clearSearch() }
            }
        }
    }

    // ---------------------------------------------------------- body

    Item {
        id: body
        objectName: "catchupBody"
        anchors { left: parent.left; right: parent.right; top: searchStrip.bottom; bottom: parent.bottom }

        // The gate while no index is ready.
        Column {
            objectName: "catchupGate"
            visible: !root.ctl.ready
            anchors.centerIn: parent
            width: Math.min(560, parent.width - 48)
            spacing: 16
            BusyIndicatorRing {
                visible: root.ctl.gate === 0 || root.ctl.gate === 2
                width: 34; height: 34
                anchors.horizontalCenter: parent.horizontalCenter
            }
            OlvoIcon {
                visible: root.ctl.gate === 1 || root.ctl.gate === 3
                anchors.horizontalCenter: parent.horizontalCenter
                icon: root.ctl.gate === 1 ? "tv" : "calendar"
                color: Theme.mutedText
                size: 34
            }
            Text {
                objectName: "catchupGateText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Theme.secondaryText
                font.pixelSize: Theme.body.pixelSize
                text: root.ctl.gate === 1 ? L10n.s.text("catchupNeedsLive")
                    : root.ctl.gate === 3 ? L10n.s.text("catchupNoChannels")
                    : L10n.s.text("catchupLoading")
            }
        }

        // Wide: rail | channels | pane.
        Item {
            id: wide
            visible: root.ctl.ready && !root.ctl.narrow
            anchors.fill: parent

            ListView {
                id: railList
                objectName: "catchupRail"
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                width: 200
                clip: true
                model: root.ctl.rail
                cacheBuffer: 600
                boundsBehavior: Flickable.StopAtBounds
                Rectangle {
                    // The active-zone mark.
                    visible: root.ctl.zone === root.zRail
                    anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                    width: 3
                    color: Theme.accent
                    z: 2
                }
                Rectangle {
                    visible: root.ctl.zone === root.zRail
                    anchors.fill: parent
                    color: Theme.accent
                    opacity: 0.05
                    z: -1
                }
                delegate: CatchupRailLabel {
                    required property int index
                    required property string label
                    required property int count
                    required property bool isSearch
                    objectName: "catchup-rail-" + index
                    width: railList.width
                    height: 45
                    chip: false
                    text: label
                    number: count
                    showCount: !isSearch
                    focused: root.ctl.zone === root.zRail && root.ctl.railN === index
                    selected: root.ctl.railSel === index
                    onTapped: root.ctl._onRailTap(index)
                }
            }
            Rectangle { id: div1; anchors { left: railList.right; top: parent.top; bottom: parent.bottom } width: 1; color: Theme.outline }
            Item {
                id: channelsBox
                anchors { left: div1.right; top: parent.top; bottom: parent.bottom }
                width: 300
            }
            Rectangle { id: div2; anchors { left: channelsBox.right; top: parent.top; bottom: parent.bottom } width: 1; color: Theme.outline }
            Item {
                id: paneBoxWide
                anchors { left: div2.right; right: parent.right; top: parent.top; bottom: parent.bottom }
            }
        }

        // Narrow: chips over channels, or the pane alone.
        Item {
            id: narrowBody
            visible: root.ctl.ready && root.ctl.narrow
            anchors.fill: parent
            ListView {
                id: chipList
                objectName: "catchupChips"
                visible: !root.ctl.paneOpen
                anchors { left: parent.left; right: parent.right; top: parent.top }
                height: 48
                orientation: ListView.Horizontal
                clip: true
                cacheBuffer: 400
                boundsBehavior: Flickable.StopAtBounds
                model: root.ctl.rail
                delegate: Item {
                    id: chipCell
                    required property int index
                    required property string label
                    required property int count
                    required property bool isSearch
                    width: 140
                    height: 48
                    CatchupRailLabel {
                        objectName: "catchup-chip-" + chipCell.index
                        anchors.centerIn: parent
                        width: 132
                        height: 36
                        chip: true
                        text: chipCell.label
                        number: chipCell.count
                        showCount: !chipCell.isSearch
                        focused: root.ctl.zone === root.zRail && root.ctl.railN === chipCell.index
                        selected: root.ctl.railSel === chipCell.index
                        onTapped: root.ctl._onRailTap(chipCell.index)
                    }
                }
            }
            Rectangle {
                id: chipDivider
                visible: !root.ctl.paneOpen
                anchors { left: parent.left; right: parent.right; top: chipList.bottom }
                height: 1
                color: Theme.outline
            }
            Item {
                id: channelsBoxNarrow
                visible: !root.ctl.paneOpen
                anchors { left: parent.left; right: parent.right; top: chipDivider.bottom; bottom: parent.bottom }
            }
            Item {
                id: paneBoxNarrow
                visible: root.ctl.paneOpen
                anchors.fill: parent
            }
        }

        // The channel list under the search banner, placed in whichever
        // layout shows.
        Item {
        id: channelsPanel
        parent: root.ctl.narrow ? channelsBoxNarrow : channelsBox
        anchors.fill: parent
        Text {
            id: banner
            objectName: "catchup-search-banner"
            horizontalAlignment: Text.AlignLeft
            visible: text.length > 0
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 12; rightMargin: 12 }
            height: visible ? 32 : 0
            verticalAlignment: Text.AlignVCenter
            text: root.ctl.bannerText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.mutedText
            font.pixelSize: 12
            Accessible.role: Accessible.StaticText
        }
        ListView {
            id: channelList
            objectName: "catchup-channels"
            anchors { left: parent.left; right: parent.right; top: banner.bottom; bottom: parent.bottom; margins: 6 }
            clip: true
            cacheBuffer: 400
            boundsBehavior: Flickable.StopAtBounds
            model: root.ctl.channels
            delegate: CatchupChannelRow {
                required property int index
                required property string name
                required property string days
                required property string logo
                required property string category
                required property string channelId
                required property bool isOpen
                objectName: "catchup-ch-" + channelId
                width: channelList.width
                height: 56
                title: name
                badge: days
                logoUrl: logo
                categoryLine: category
                focused: root.ctl.zone === root.zChannels && root.ctl.chN === index
                selected: isOpen
                onTapped: root.ctl._onChannelTap(index)
            }
        }
        }

        // The programmes pane.
        Item {
            id: pane
            objectName: "catchupPane"
            parent: root.ctl.narrow ? paneBoxNarrow : paneBoxWide
            anchors.fill: parent
            visible: root.ctl.ready

            // Idle: only the hint.
            Column {
                objectName: "catchupPickChannel"
                visible: root.ctl.pane === 0
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 480)
                spacing: 4
                OlvoIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: "history"
                    color: Theme.mutedText
                    size: Theme.body.pixelSize
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.ctl.paneMessage
                    textFormat: Text.PlainText
                    color: Theme.mutedText
                    font.pixelSize: Theme.body.pixelSize
                }
            }

            // The header of the open channel.
            Item {
                id: paneHeader
                objectName: "catchupPaneHeader"
                visible: root.ctl.pane !== 0
                anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 16 }
                height: 56
                BrowserLogo {
                    id: paneLogo
                    size: 32
                    picture: root.ctl.paneLogo
                    letter: root.ctl.paneTitle.trim().length > 0 ? root.ctl.paneTitle.trim().charAt(0).toUpperCase() : "?"
                    anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                }
                Column {
                    anchors { left: paneLogo.right; leftMargin: 10; right: limited.visible ? limited.left : parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                    Text {
                        width: parent.width
                        text: root.ctl.paneTitle
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.text
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    Text {
                        visible: text.length > 0
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: root.ctl.paneArchiveText
                        textFormat: Text.PlainText
                        color: Theme.mutedText
                        font.pixelSize: Theme.caption.pixelSize
                    }
                }
                Row {
                    id: limited
                    objectName: "catchup-limited"
                    visible: root.ctl.paneLimited
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    width: Math.min(260, parent.width * 0.45)
                    spacing: 4
                    OlvoIcon {
                        id: limitedIcon
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "error"
                        color: Theme.warning
                        size: Theme.caption.pixelSize
                    }
                    Text {
                        width: parent.width - limitedIcon.width - parent.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        text: L10n.s.text("catchupLimited")
                        textFormat: Text.PlainText
                        color: Theme.warning
                        font.pixelSize: Theme.caption.pixelSize
                    }
                }
            }

            // Loading, empty and error bodies.
            Column {
                objectName: "catchupPaneLoading"
                visible: root.ctl.pane === 1
                anchors { left: parent.left; top: paneHeader.bottom; leftMargin: 24; topMargin: 24 }
                spacing: 14
                Text { text: root.ctl.paneMessage; textFormat: Text.PlainText; color: Theme.secondaryText; font.pixelSize: Theme.body.pixelSize }
                Repeater {
                    model: [320, 280, 240, 200]
                    delegate: Rectangle {
                        required property int modelData
                        width: modelData; height: 14; radius: 7
                        color: Theme.surface
                    }
                }
            }
            Column {
                objectName: "catchupPaneMessage"
                visible: root.ctl.pane === 3 || root.ctl.pane === 4
                anchors { centerIn: parent; verticalCenterOffset: 28 }
                width: Math.min(parent.width - 48, 480)
                spacing: 16
                OlvoIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: root.ctl.pane === 4 ? "cloud" : "calendar"
                    color: Theme.mutedText
                    size: 30
                }
                Text {
                    objectName: "catchupPaneText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.ctl.paneMessage
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font.pixelSize: Theme.body.pixelSize
                }
                Rectangle {
                    objectName: "catchup-retry"
                    visible: root.ctl.pane === 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 240; height: 44; radius: 22
                    color: Theme.accent
                    border.width: root.ctl.zone === root.zProgs ? 2.5 : 0
                    border.color: Theme.text
                    Accessible.role: Accessible.Button
                    Accessible.name: L10n.s.text("retry")
                    Text { anchors.centerIn: parent; text: L10n.s.text("retry"); textFormat: Text.PlainText; color: Theme.on(Theme.accent); font: Theme.label }
                    TapHandler { onTapped: root.ctl._retry() }
                }
            }

            // Ready: the day strip and the programmes of the selected day.
            ListView {
                id: dayList
                objectName: "catchup-days"
                visible: root.ctl.pane === 2
                anchors { left: parent.left; right: parent.right; top: paneHeader.bottom; leftMargin: 12; rightMargin: 12 }
                height: 52
                orientation: ListView.Horizontal
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.ctl.dayLabels
                delegate: Item {
                    id: dayCell
                    required property int index
                    required property string modelData
                    width: 120
                    height: 52
                    readonly property bool focusedChip: root.ctl.zone === root.zDays && root.ctl.dayN === index
                    readonly property bool selectedChip: root.ctl.dayN === index
                    Rectangle {
                        objectName: "catchup-day-" + dayCell.index
                        anchors.centerIn: parent
                        width: 112; height: 40; radius: 20
                        color: dayCell.selectedChip ? Theme.alpha(Theme.accent, 0.14) : Theme.surface
                        border.width: dayCell.focusedChip ? 2 : dayCell.selectedChip ? 1 : 0
                        border.color: dayCell.focusedChip ? Theme.accent : Theme.alpha(Theme.accent, 0.5)
                        Accessible.role: Accessible.Button
                        Accessible.name: dayCell.modelData
                        Accessible.selected: dayCell.selectedChip
                        Text {
                            anchors.centerIn: parent
                            width: parent.width - 16
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            text: dayCell.modelData
                            textFormat: Text.PlainText
                            color: dayCell.selectedChip ? Theme.text : Theme.secondaryText
                            font.pixelSize: 12
                            font.weight: dayCell.selectedChip ? Font.DemiBold : Font.Normal
                        }
                        TapHandler { onTapped: root.ctl._onDayTap(dayCell.index) }
                    }
                }
            }
            Rectangle {
                id: dayDivider
                visible: root.ctl.pane === 2
                anchors { left: parent.left; right: parent.right; top: dayList.bottom }
                height: 1
                color: Theme.outline
            }
            ListView {
                id: progList
                objectName: "catchup-progs"
                visible: root.ctl.pane === 2
                anchors { left: parent.left; right: parent.right; top: dayDivider.bottom; margins: 12 }
                // The list takes its height when the pane turns ready and
                // folds while the rows of a shown day are reset: the rows of
                // a new listing or day are then built where the list is
                // placed (the focused programme), not first at the top of
                // the day.
                anchors.bottom: root.ctl.pane === 2 && !root.ctl.progsPlacing ? parent.bottom : undefined
                height: 0
                clip: true
                // The first frame of a listing waits only for the rows in view.
                cacheBuffer: root.ctl.progsBuffer
                boundsBehavior: Flickable.StopAtBounds
                // Rows that scroll away wait in a pool for the rows that
                // scroll in, so a jump within a day rebinds rows instead of
                // making new ones.
                reuseItems: true
                model: root.ctl.progs
                delegate: CatchupProgRow {
                    property bool pooled: false
                    ListView.onPooled: pooled = true
                    ListView.onReused: pooled = false
                    required property int index
                    required property string timeText
                    required property string title
                    required property string description
                    required property int rowState
                    required property real progress
                    required property bool airing
                    objectName: pooled ? "" : "catchup-prog-" + index
                    width: progList.width
                    height: 64
                    time: timeText
                    heading: title
                    detail: description
                    kind: rowState
                    fraction: progress
                    onAir: airing
                    focused: root.ctl.zone === root.zProgs && root.ctl.progN === index
                    onTapped: root.ctl._onProgTap(index)
                }
            }
        }
    }
}
