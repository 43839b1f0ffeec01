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
            else
                root.reveal(channelList, index, 56)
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
            Text {
                visible: root.ctl.showHistoryIcon
                anchors.verticalCenter: parent.verticalCenter
                text: "\u21BA"
                textFormat: Text.PlainText
                color: Theme.accent
                font.pixelSize: 22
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
            font.pixelSize: 14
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
                    Text {
                        visible: !root.ctl.shiftEdit
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u25F7"
                        textFormat: Text.PlainText
                        color: Theme.softText
                        font.pixelSize: 14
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
        Rectangle {
            objectName: "catchup-search"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            width: Math.min(520, parent.width - 32)
            height: searchStrip.height - 12
            radius: height / 2
            color: Theme.surface
            border.width: root.ctl.zone === root.zSearch ? 2 : 1
            border.color: root.ctl.zone === root.zSearch ? Theme.accent : Theme.outline
            Text {
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                text: "\u2315  " + L10n.s.text("masterSearchMinChars")
                textFormat: Text.PlainText
                color: Theme.mutedText
                font.pixelSize: 13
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
            Text {
                visible: root.ctl.gate === 1 || root.ctl.gate === 3
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.ctl.gate === 1 ? "\u{1F4FA}" : "\u{1F4C5}"
                textFormat: Text.PlainText
                color: Theme.mutedText
                font.pixelSize: 34
            }
            Text {
                objectName: "catchupGateText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Theme.secondaryText
                font.pixelSize: 14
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

        // The channel list, placed in whichever layout shows.
        ListView {
            id: channelList
            objectName: "catchup-channels"
            parent: root.ctl.narrow ? channelsBoxNarrow : channelsBox
            anchors.fill: parent
            anchors.margins: 6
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

        // The programmes pane.
        Item {
            id: pane
            objectName: "catchupPane"
            parent: root.ctl.narrow ? paneBoxNarrow : paneBoxWide
            anchors.fill: parent
            visible: root.ctl.ready
            Text {
                objectName: "catchupPickChannel"
                visible: root.ctl.pane === 0
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: L10n.s.text("catchupPickChannel")
                textFormat: Text.PlainText
                color: Theme.mutedText
                font.pixelSize: 14
            }
            BusyIndicatorRing {
                objectName: "catchupPaneLoading"
                visible: root.ctl.pane === 1
                anchors.centerIn: parent
                width: 34; height: 34
            }
        }
    }
}
