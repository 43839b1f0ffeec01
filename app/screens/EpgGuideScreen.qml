import QtQuick
import Olvo

// The programme guide. EpgGuideScreenState decides everything; this view
// lays out its state: the header, then either the gate (or the staged
// download) or the category rail and the grid of channels over time.
FocusScope {
    id: root
    // A state made elsewhere (tests); otherwise the screen runs its own.
    property var injectedState: null
    readonly property var ctl: injectedState ? injectedState : own
    readonly property bool rtl: L10n.rightToLeft

    focus: true
    // The search and the gates read in the language's direction; the
    // header's row, the rail and the grid run left to right in every
    // language (the header's texts keep the language's direction).
    LayoutMirroring.enabled: root.rtl
    LayoutMirroring.childrenInherit: true

    // A soft glow around a box: rings that fade outward from its edge.
    component GuideGlow: Item {
        property real radius: 8
        property var rings: []
        Repeater {
            model: parent.rings
            Rectangle {
                required property var modelData
                x: -modelData.outset
                y: -modelData.outset
                width: parent.width + 2 * modelData.outset
                height: parent.height + 2 * modelData.outset
                radius: parent.radius + modelData.outset
                color: "transparent"
                border.width: modelData.width
                border.color: Theme.alpha(Theme.accent, modelData.opacity)
            }
        }
    }

    EpgGuideScreenState {
        id: own
        provider: typeof appProvider !== "undefined" ? appProvider : null
    }

    Component.onCompleted: {
        root.ctl.setRightToLeft(L10n.rightToLeft)
        root.ctl.setKeyNode(keys)
        if (!root.injectedState) {
            own.attachRoute(root)
            own.start()
        }
        keys.forceActiveFocus()
    }
    onWidthChanged: root.ctl.viewWidth = width
    Keys.onPressed: (event) => {
        event.accepted = root.ctl.onKey(event.isAutoRepeat ? 2 : 0, event.key, event.nativeScanCode)
    }
    Keys.onReleased: (event) => {
        if (!event.isAutoRepeat)
            event.accepted = root.ctl.onKey(1, event.key, event.nativeScanCode)
    }

    Connections {
        target: root.ctl
        function onRevealRowRequested(row) { grid.revealRow(row) }
        function onRevealRailRequested(index) { rail.reveal(index) }
        function onRowsReset() { rowsList.contentY = 0 }
        function onCentreRowRequested(row) {
            const max = Math.max(0, rowsList.contentHeight - rowsList.height)
            rowsList.contentY = Math.max(0, Math.min(max, row * 52 - rowsList.height / 2 + 26))
        }
        function onRevealResultRequested(index) { panel.revealResult(index) }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Item {
        id: keys
        objectName: "epg-guide-root"
        anchors.fill: parent
        focus: true
    }

    TvRouteBackHandler { }

    // ---------------------------------------------------------- header

    Item {
        id: header
        objectName: "guideHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: 64
        visible: root.ctl.headerShown || root.ctl.zone === 0
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        TapHandler { onPressedChanged: if (pressed) root.ctl._endEditing() }

        Row {
            id: headerStart
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            OlvoBackChip {
                objectName: "guideBack"
                size: 36
                highlighted: root.ctl.zone === 0 && root.ctl.headerItem === 0
                anchors.verticalCenter: parent.verticalCenter
                MouseArea { anchors.fill: parent; onClicked: root.ctl.tapBack() }
            }
            OlvoIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "calendar"
                color: Theme.text
                size: Theme.title.pixelSize
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.s.text("tvGuide")
                textFormat: Text.PlainText
                color: Theme.text
                font: Theme.title
            }
            Rectangle {
                width: 1
                height: 32
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.outline
            }
        }

        // The focused programme.
        Column {
            objectName: "guideDetail"
            anchors.left: headerStart.right
            anchors.leftMargin: 12
            anchors.right: headerEnd.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            visible: root.ctl.detailShown
            // Its lines read in the language's direction.
            Row {
                width: parent.width
                spacing: 10
                LayoutMirroring.enabled: root.rtl
                LayoutMirroring.childrenInherit: true
                Text {
                    objectName: "guideDetailTitle"
                    width: Math.min(implicitWidth, parent.width - detailTime.width - 10)
                    text: root.ctl.detailTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font: Theme.headline
                }
                Text {
                    id: detailTime
                    objectName: "guideDetailTime"
                    anchors.baseline: parent.children[0].baseline
                    text: root.ctl.detailTime
                    textFormat: Text.PlainText
                    color: Theme.mutedText
                    font: Theme.label
                }
            }
            Row {
                width: parent.width
                spacing: 10
                LayoutMirroring.enabled: root.rtl
                LayoutMirroring.childrenInherit: true
                Text {
                    objectName: "guideDetailLine"
                    width: Math.min(implicitWidth, parent.width - 220)
                    text: root.ctl.detailLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.mutedText
                    font: Theme.caption
                }
                Rectangle {
                    objectName: "guideLiveBadge"
                    visible: root.ctl.detailAiring
                    width: liveText.implicitWidth + 10
                    height: liveText.implicitHeight + 2
                    radius: 4
                    color: Theme.alpha(Theme.tone("danger"), 0.18)
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        id: liveText
                        anchors.centerIn: parent
                        text: L10n.s.text("liveBadge")
                        textFormat: Text.PlainText
                        color: Theme.tone("danger")
                        font.pixelSize: Theme.caption.pixelSize
                        font.bold: true
                        font.letterSpacing: 0.6
                    }
                }
                Rectangle {
                    visible: root.ctl.detailAiring && !root.ctl.compactDetail
                    width: 140
                    height: 3
                    radius: 1.5
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.dim
                    Rectangle {
                        width: parent.width * root.ctl.detailProgress
                        height: parent.height
                        radius: 1.5
                        color: Theme.accent
                    }
                }
            }
            Text {
                width: parent.width
                // Starts at the reading side whatever its own direction.
                LayoutMirroring.enabled: root.rtl
                horizontalAlignment: Text.AlignLeft
                text: root.ctl.detailDescription
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.secondaryText
                font: Theme.caption
            }
        }

        Row {
            id: headerEnd
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            // The Now chip.
            Rectangle {
                objectName: "guideNowChip"
                readonly property bool focusedChip: root.ctl.zone === 0 && root.ctl.headerItem === 1
                anchors.verticalCenter: parent.verticalCenter
                height: 32
                width: nowRow.implicitWidth + 24
                radius: 16
                color: focusedChip ? Theme.raisedSurface : Theme.surface
                border.width: focusedChip ? 2 : 1
                border.color: focusedChip ? Theme.accent : Theme.outline
                Row {
                    id: nowRow
                    anchors.centerIn: parent
                    spacing: 6
                    OlvoIcon { anchors.verticalCenter: parent.verticalCenter; icon: "clock"; color: Theme.softText; size: Theme.label.pixelSize }
                    Text { text: L10n.s.text("guideNow"); textFormat: Text.PlainText; color: Theme.text; font: Theme.label }
                }
                MouseArea { anchors.fill: parent; onClicked: root.ctl.tapNow() }
            }

            // The update chip.
            Rectangle {
                objectName: "guideUpdateChip"
                readonly property bool focusedChip: root.ctl.zone === 0 && root.ctl.headerItem === 2
                visible: root.ctl.updChipShown
                anchors.verticalCenter: parent.verticalCenter
                height: 32
                width: Math.min(root.ctl.chipMaxWidth, updRow.implicitWidth + 24)
                radius: 16
                clip: true
                color: focusedChip ? Theme.raisedSurface : Theme.surface
                border.width: focusedChip ? 2 : 1
                border.color: focusedChip ? Theme.accent : Theme.outline
                Row {
                    id: updRow
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    LayoutMirroring.enabled: root.rtl
                    OlvoIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: root.ctl.updating ? "close" : "refresh"
                        color: Theme.softText
                        size: Theme.label.pixelSize
                    }
                    Text {
                        objectName: "guideUpdateLabel"
                        width: Math.min(implicitWidth, root.ctl.chipMaxWidth - 48)
                        text: root.ctl.updChipLabel
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.text
                        font: Theme.label
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: root.ctl.tapUpdate() }
            }

            // The clock and when the guide was built.
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                // 24 hours, like the axis, the cells and the caption.
                AppClockChip {
                    objectName: "guideClockChip"
                    visible: root.ctl.clockChip
                    anchors.right: parent.right
                    force24h: true
                }
                Text {
                    objectName: "guideClockText"
                    visible: !root.ctl.clockChip
                    anchors.right: parent.right
                    text: clockText.text
                    textFormat: Text.PlainText
                    color: Theme.text
                    font: Theme.label
                    AppClockTextController { id: clockText; force24h: true }
                }
                Text {
                    objectName: "guideCaption"
                    visible: root.ctl.showCaption
                    anchors.right: parent.right
                    width: Math.min(implicitWidth, 170)
                    horizontalAlignment: Text.AlignRight
                    text: root.ctl.caption
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: root.ctl.captionStale ? Theme.tone("warn") : Theme.mutedText
                    font: Theme.caption
                    LayoutMirroring.enabled: root.rtl
                }
            }
        }
    }

    // ---------------------------------------------------------- search strip

    Item {
        id: strip
        objectName: "guideSearchStrip"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: root.ctl.searchEnabled ? (root.height >= 420 ? 44 : 40) : 0
        visible: root.ctl.searchEnabled
        TvSearchField {
            id: searchField
            objectName: "guideSearchField"
            width: Math.min(520, parent.width)
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            textController: root.ctl.searchTextController
            hint: L10n.s.text("guideSearchHint")
            focusedHint: L10n.s.text("pressOkToType")
            clearTooltip: L10n.s.text("guideSearchClear")
            maxLength: 64
            active: root.ctl.zone === 4
            textInputAction: 0
            textCapitalization: 0
            onTextEdited: (text) => root.ctl.onSearchChanged(text)
            onSubmitted: (text) => root.ctl.onSearchSubmitted(text)
            onExit: (direction) => root.ctl.onSearchExit(direction)
            onClearRequested: root.ctl.clearSearch()
            Component.onCompleted: root.ctl.setSearchField(searchField.controller)
        }
        // The focus ring over the clear button.
        Rectangle {
            objectName: "guide-search-clear-ring"
            visible: root.ctl.zone === 4 && root.ctl.searchPos === 1 && searchField.controller.hasText
            width: 28
            height: 28
            radius: 14
            y: searchField.y + 3
            anchors.right: searchField.right
            anchors.rightMargin: 10
            color: "transparent"
            border.width: 2
            border.color: Theme.accent
        }
        TapHandler { onTapped: root.ctl.tapStrip() }
    }

    // ---------------------------------------------------------- gate

    Item {
        id: gate
        objectName: "guideGate"
        anchors.fill: parent
        anchors.topMargin: (header.visible ? header.height : 0) + strip.height
        visible: !root.ctl.ready

        SectionLoadingBody {
            objectName: "guideStaged"
            visible: root.ctl.staged && root.ctl.stagedBody !== null
            source: root.ctl.staged ? root.ctl.stagedBody : null
            anchors.centerIn: parent
            width: Math.min(560, parent.width - 48)
        }

        Column {
            objectName: "guideGateFace"
            visible: !root.ctl.staged
            anchors.centerIn: parent
            width: Math.min(560, parent.width - 48)
            spacing: 14
            BusyIndicatorRing {
                visible: root.ctl.gateIcon === ""
                anchors.horizontalCenter: parent.horizontalCenter
            }
            OlvoIcon {
                objectName: "guideGateIcon"
                visible: root.ctl.gateIcon !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                icon: root.ctl.gateIcon
                color: Theme.softText
                size: 40
            }
            Text {
                objectName: "guideGateMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.ctl.gateMessage
                textFormat: Text.PlainText
                color: Theme.text
                font: Theme.headline
            }
            Text {
                visible: root.ctl.gateSizeHint !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.ctl.gateSizeHint
                textFormat: Text.PlainText
                color: Theme.secondaryText
                font: Theme.caption
            }
            Rectangle {
                objectName: "guideGateButton"
                visible: root.ctl.gateButton !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                width: gateLabel.implicitWidth + 40
                height: 40
                radius: 20
                color: Theme.raisedSurface
                border.width: root.ctl.zone === 3 ? 2 : 1
                border.color: root.ctl.zone === 3 ? Theme.text : Theme.outline
                Text {
                    id: gateLabel
                    anchors.centerIn: parent
                    text: root.ctl.gateButton
                    textFormat: Text.PlainText
                    color: Theme.text
                    font: Theme.label
                }
                MouseArea { anchors.fill: parent; onClicked: root.ctl.tapGateButton() }
            }
        }
    }

    // ---------------------------------------------------------- rail and grid

    Item {
        id: body
        objectName: "guideBody"
        TapHandler { onPressedChanged: if (pressed) root.ctl._endEditing() }
        anchors.fill: parent
        anchors.topMargin: header.height + strip.height
        visible: root.ctl.ready
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        // The category rail.
        Rectangle {
            id: rail
            objectName: "guideRail"
            width: 200
            height: parent.height
            color: Theme.surface
            // 1 while the rail holds the focus; the frame fades between
            // the two looks, at once in calm mode.
            property real zoneLevel: root.ctl.zone === 1 ? 1 : 0
            Behavior on zoneLevel {
                enabled: root.ctl.railFadeMs > 0
                NumberAnimation { duration: root.ctl.railFadeMs }
            }
            opacity: 0.5 + 0.5 * zoneLevel
            function reveal(index) {
                const t = root.ctl.railRevealTarget(index, railList.height, Math.max(0, railList.contentHeight - railList.height))
                railList.contentY = t
            }
            Rectangle {
                objectName: "guideRailTint"
                anchors.fill: parent
                color: Theme.alpha(Theme.accent, 0.08)
                opacity: rail.zoneLevel
                visible: opacity > 0
            }
            Rectangle {
                objectName: "guideRailLine"
                width: 3
                height: parent.height
                color: Theme.accent
                opacity: rail.zoneLevel
                visible: opacity > 0
            }
            Text {
                x: 14
                height: 28
                verticalAlignment: Text.AlignVCenter
                text: L10n.s.text("categories")
                textFormat: Text.PlainText
                color: Theme.mutedText
                font.pixelSize: Theme.caption.pixelSize
                font.letterSpacing: 0.4
            }
            Rectangle { y: 27; width: parent.width; height: 1; color: Theme.outline }
            ListView {
                id: railList
                objectName: "guideRailList"
                y: 28
                width: parent.width
                height: parent.height - 28
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: 600
                model: root.ctl.railLabels
                delegate: Item {
                    id: railItem
                    required property int index
                    required property string modelData
                    readonly property bool foc: root.ctl.zone === 1 && root.ctl.railIndex === index
                    readonly property bool selected: root.ctl.catIdx === index
                    objectName: "guideRailItem." + index
                    width: railList.width
                    height: 45
                    Rectangle {
                        x: 6
                        width: parent.width - 12
                        height: 44
                        radius: 8
                        color: railItem.foc ? Theme.accent : railItem.selected ? Theme.alpha(Theme.accent, 0.10) : "transparent"
                        // The label, and the category's count at the end.
                        Text {
                            objectName: "guideRailLabel." + railItem.index
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.right: railCount.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: railItem.modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: railItem.foc ? Theme.on(Theme.accent) : railItem.selected ? Theme.accent : Theme.softText
                            font.pixelSize: Theme.body.pixelSize
                            font.weight: railItem.foc || railItem.selected ? Font.DemiBold : Font.Normal
                        }
                        Text {
                            id: railCount
                            objectName: "guideRailCount." + railItem.index
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.ctl.railCounts[railItem.index] ?? ""
                            textFormat: Text.PlainText
                            color: railItem.foc ? Theme.alpha(Theme.on(Theme.accent), 0.85) : railItem.selected ? Theme.accent : Theme.mutedText
                            font.pixelSize: Theme.caption.pixelSize
                            font.weight: railItem.foc || railItem.selected ? Font.DemiBold : Font.Normal
                        }
                    }
                    // Made once per item where glow is allowed and only
                    // shown on the focused one, so a move creates nothing.
                    Loader {
                        active: root.ctl.glow
                        visible: railItem.foc
                        x: 6
                        width: parent.width - 12
                        height: 44
                        sourceComponent: GuideGlow { objectName: "guideRailGlow"; radius: 8; rings: root.ctl.glowRings }
                    }
                    MouseArea { anchors.fill: parent; onClicked: root.ctl.tapRail(railItem.index) }
                }
            }
        }

        Rectangle { id: divider; x: 200; width: 1; height: parent.height; color: Theme.outline }

        // The grid.
        Item {
            id: grid
            objectName: "guideGrid"
            x: 201
            width: parent.width - 201
            height: parent.height
            onWidthChanged: root.ctl.gridWidth = width
            Component.onCompleted: root.ctl.gridWidth = width
            readonly property real area: Math.max(1, width - 148)
            readonly property real pxPerMs: area / (area >= 560 ? 10800000 : 7200000)
            function revealRow(row) {
                const t = root.ctl.rowRevealTarget(row, rowsList.contentY, rowsList.height,
                                                   Math.max(0, rowsList.contentHeight - rowsList.height))
                if (t >= 0)
                    rowsList.contentY = t
            }

            // The grid's zone frame: the tint laid over the background as one
            // opaque fill, so nothing under it is painted again.
            Rectangle {
                anchors.fill: parent
                visible: root.ctl.zone === 2
                color: Qt.tint(Theme.background, Theme.alpha(Theme.accent, 0.05))
                Rectangle { width: 3; height: parent.height; color: Theme.accent }
            }

            // The top line: the category and the time axis.
            Item {
                id: topLine
                width: parent.width
                height: 28
                Row {
                    x: 10
                    width: 138
                    height: parent.height
                    spacing: 6
                    Text {
                        objectName: "guideCategoryLabel"
                        width: Math.min(implicitWidth, 138 - countText.width - 16)
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.ctl.categoryLabel
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.accent
                        font: Theme.label
                    }
                    Text {
                        id: countText
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.ctl.categoryCount
                        textFormat: Text.PlainText
                        color: Theme.mutedText
                        font: Theme.caption
                    }
                }
                Rectangle { x: 147; width: 1; height: parent.height; color: Theme.outline }
                Item {
                    id: axis
                    objectName: "guideTimeAxis"
                    x: 148
                    width: parent.width - 148
                    height: parent.height
                    clip: true
                    // The span keeps its number of ticks, so the ticks are
                    // made once and only take the new places and labels
                    // when the view moves.
                    readonly property var ticks: root.ctl.axisTicks
                    Repeater {
                        model: axis.ticks.length
                        Row {
                            required property int index
                            readonly property var tick: axis.ticks[index]
                            x: tick ? tick.x : 0
                            height: parent.height
                            spacing: 6
                            Rectangle { width: 1; height: parent.height; color: Theme.outline }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.tick ? parent.tick.label : ""
                                textFormat: Text.PlainText
                                color: Theme.secondaryText
                                font: Theme.caption
                            }
                        }
                    }
                }
                Rectangle { y: 27; width: parent.width; height: 1; color: Theme.outline }
            }

            ListView {
                id: rowsList
                objectName: "guideRows"
                y: 28
                width: parent.width
                height: parent.height - 28
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // No rows kept beyond the view: a row that scrolls in comes
                // from the pool inside the frame of the key that moved the
                // view, where a cache would be topped up by a frame of its
                // own that the next key's frame waits behind.
                cacheBuffer: 0
                // Row items go back to a pool when they scroll away and come
                // back for the rows that scroll in, cells and all.
                reuseItems: true
                model: root.ctl.rows
                delegate: Item {
                    id: rowItem
                    required property int index
                    required property var modelData
                    property bool pooled: false
                    readonly property bool focRow: root.ctl.zone === 2 && root.ctl.curRow === index
                    // Only the row left and the row entered see a cursor move.
                    readonly property int focProg: focRow ? root.ctl.curProg : -1
                    ListView.onPooled: pooled = true
                    ListView.onReused: pooled = false
                    objectName: pooled ? "" : "guideRow." + index
                    width: rowsList.width
                    height: 52
                    z: focRow ? 2 : 1
                    GuideRowCells {
                        id: cellsModel
                        state: root.ctl
                        row: rowItem.index
                        focusProg: rowItem.focProg
                        // A pooled row, or one the view has left, catches up after the frame.
                        inView: !rowItem.pooled && rowItem.y + rowItem.height > rowsList.contentY
                                && rowItem.y < rowsList.contentY + rowsList.height
                    }
                    Rectangle {
                        objectName: rowItem.pooled ? "" : "guideRowFlash"
                        anchors.fill: parent
                        visible: root.ctl.flashRow === rowItem.index
                        color: Theme.alpha(Theme.accent, 0.14)
                    }

                    // The channel cell.
                    Rectangle {
                        objectName: rowItem.pooled ? "" : "guideChannel." + rowItem.index
                        width: 148
                        height: parent.height
                        color: rowItem.focRow ? Theme.raisedSurface : "transparent"
                        Rectangle { visible: rowItem.focRow; width: 3; height: parent.height; color: Theme.accent }
                        BrowserLogo {
                            x: 10
                            size: 30
                            anchors.verticalCenter: parent.verticalCenter
                            letter: rowItem.modelData.letter
                            picture: rowItem.modelData.logo
                        }
                        Text {
                            x: 48
                            width: 148 - 48 - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: rowItem.modelData.name
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: rowItem.focRow ? Theme.text : Theme.softText
                            font.pixelSize: Theme.caption.pixelSize
                            font.bold: rowItem.focRow
                        }
                        Rectangle { x: 147; width: 1; height: parent.height; color: Theme.outline }
                        MouseArea { anchors.fill: parent; onClicked: root.ctl.tapChannel(rowItem.index) }
                    }

                    // The programme cells. The layout keeps every cell inside
                    // the programme area, so the row needs no clip of its own.
                    Item {
                        x: 148
                        width: parent.width - 148
                        height: parent.height
                        Text {
                            x: 10
                            visible: cellsModel.shown === 0
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.ctl.noInfoText
                            textFormat: Text.PlainText
                            color: Theme.dim
                            font: Theme.caption
                        }
                        // The cells' boxes first, then their words and bars in a
                        // layer above: cells never overlap, so the picture is
                        // the same, and the scene graph draws all the boxes,
                        // all the titles and all the start times of the rows
                        // in a few batches instead of a draw for each box and
                        // each label in turn (which a software rasterizer pays
                        // for on every frame). One delegate makes both, its
                        // words placed in the layer, so a change of a slot
                        // reaches one item of the row, not one per layer.
                        Item {
                            id: cellWords
                            z: 1
                            width: parent.width
                            height: parent.height
                        }
                        Repeater {
                            model: cellsModel
                            Rectangle {
                                id: box
                                readonly property bool focused: model.used && model.prog === rowItem.focProg
                                objectName: model.used && !rowItem.pooled ? "guideCell." + rowItem.index + "." + model.prog : ""
                                visible: model.used
                                x: model.cellX
                                y: 3
                                width: model.cellWidth
                                height: 52 - 7
                                radius: 8
                                color: box.focused ? Qt.tint(Theme.raisedSurface, Theme.alpha(Theme.accent, 0.16))
                                     : model.airing ? Theme.raisedSurface : Theme.surface
                                border.width: box.focused ? 2 : 1
                                border.color: box.focused ? Theme.accent : Theme.outline
                                MouseArea { anchors.fill: parent; onClicked: root.ctl.tapCell(rowItem.index, model.prog) }
                                Item {
                                    id: cell
                                    parent: cellWords
                                    visible: box.visible
                                    x: box.x
                                    y: box.y
                                    width: box.width
                                    height: box.height
                                    // The title over the start time, placed
                                    // directly: a positioner per cell would
                                    // lay the pair out again on every change.
                                    Text {
                                        id: cellTitle
                                        x: 8
                                        y: 5
                                        width: parent.width - 14
                                        visible: model.title !== ""
                                        text: model.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        color: box.focused ? Theme.text : model.past ? Theme.mutedText : Theme.softText
                                        font.pixelSize: Theme.caption.pixelSize
                                        font.bold: box.focused
                                    }
                                    Text {
                                        x: 8
                                        y: cellTitle.visible ? 5 + cellTitle.height : 5
                                        visible: model.start !== ""
                                        text: model.start
                                        textFormat: Text.PlainText
                                        color: Theme.mutedText
                                        font.pixelSize: Theme.caption.pixelSize - 2
                                    }
                                    Rectangle {
                                        visible: model.airing && cell.width >= 28
                                        x: 6
                                        y: parent.height - 6
                                        width: parent.width - 12
                                        height: 3
                                        radius: 1.5
                                        color: Theme.dim
                                        Rectangle {
                                            width: parent.width * Math.max(0.02, Math.min(1, model.progress))
                                            height: parent.height
                                            radius: 1.5
                                            color: Theme.accent
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Rectangle { y: 51; width: parent.width; height: 1; color: Theme.outline }
                    // The glow around the focused cell, where glow is allowed,
                    // kept out of the channel column.
                    Item {
                        x: 148
                        y: -12
                        width: parent.width - 148
                        height: 52 + 24
                        // Made once per row item (rows are reused) and only
                        // shown on the focused row, so a move creates nothing.
                        visible: cellGlow.shown
                        clip: true
                        Loader {
                            id: cellGlow
                            readonly property bool shown: root.ctl.glow && rowItem.focRow && cellsModel.hasFocusCell
                            active: root.ctl.glow
                            x: cellsModel.focusX
                            y: 12 + 3
                            width: cellsModel.focusWidth
                            height: 52 - 7
                            sourceComponent: GuideGlow { objectName: "guideCellGlow"; radius: 8; rings: root.ctl.glowRings }
                        }
                    }
                }
                WheelHandler {
                    orientation: Qt.Horizontal
                    onWheel: (event) => root.ctl.wheelTime(event.angleDelta.x)
                }
            }

            // The now line.
            Item {
                objectName: "guideNowLine"
                visible: root.ctl.nowLineX >= 0
                x: 148 + root.ctl.nowLineX
                width: 1
                height: parent.height
                Rectangle { x: -1; y: 28; width: 2; height: parent.height - 28; color: Theme.alpha(Theme.accent, 0.85) }
                Rectangle { x: -4; y: 20; width: 8; height: 8; radius: 4; color: Theme.accent }
            }
        }
    }
    // ---------------------------------------------------------- search results

    Item {
        id: panel
        objectName: "guideSearchPanel"
        anchors.fill: parent
        anchors.topMargin: header.height + strip.height
        visible: root.ctl.panelShown
        z: 5
        function revealResult(index) {
            const t = root.ctl.rowRevealTarget(index, results.contentY, results.height,
                                               Math.max(0, results.contentHeight - results.height))
            if (t >= 0)
                results.contentY = t
        }
        Rectangle {
            objectName: "guideSearchScrim"
            anchors.fill: parent
            color: Theme.alpha(Theme.background, 0.35)
            MouseArea { anchors.fill: parent; onClicked: root.ctl.tapScrim() }
        }
        Rectangle {
            id: card
            objectName: "guide-search-panel"
            anchors.left: parent.left
            anchors.leftMargin: 16
            y: 6
            width: Math.min(560, parent.width - 32)
            height: cardColumn.implicitHeight + 12
            radius: 12
            color: Theme.raisedSurface
            border.width: 1
            border.color: Theme.outline
            MouseArea { anchors.fill: parent } // the card itself keeps the panel open
            Column {
                id: cardColumn
                anchors.left: parent.left
                anchors.leftMargin: 6
                y: 6
                width: parent.width - 12
                Row {
                    objectName: "guide-search-banner"
                    visible: root.ctl.bannerText !== ""
                    width: parent.width
                    height: Math.max(36, bannerText.implicitHeight + 12)
                    spacing: 8
                    OlvoIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: root.ctl.bannerSoon ? "clock" : "info"
                        color: root.ctl.bannerSoon ? Theme.accent : Theme.mutedText
                        size: 12
                    }
                    Text {
                        id: bannerText
                        objectName: "guideSearchBannerText"
                        width: parent.width - 24
                        horizontalAlignment: Text.AlignLeft
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.ctl.bannerText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: root.ctl.bannerSoon ? Theme.text : Theme.secondaryText
                        font.pixelSize: 12
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                ListView {
                    id: results
                    objectName: "guideSearchResults"
                    width: parent.width
                    height: Math.min(count, 8) * 52
                    visible: count > 0
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    cacheBuffer: 104
                    model: root.ctl.resultRows
                    delegate: Rectangle {
                        id: res
                        required property int index
                        required property var modelData
                        readonly property bool sel: root.ctl.zone === 5 && root.ctl.resultCursor === index
                        objectName: "guideResult." + index
                        width: results.width
                        height: 52
                        radius: 8
                        color: res.sel ? Theme.alpha(Theme.accent, 0.14) : "transparent"
                        border.width: res.sel ? 2 : 0
                        border.color: Theme.accent
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name + ", " + modelData.category
                        Accessible.selected: res.sel
                        BrowserLogo {
                            id: resLogo
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            size: 30
                            anchors.verticalCenter: parent.verticalCenter
                            letter: res.modelData.letter
                            picture: res.modelData.logo
                        }
                        Column {
                            anchors.left: resLogo.right
                            anchors.leftMargin: 10
                            width: parent.width - 50 - 48
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            // Names start beside the logo in either direction.
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                text: res.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: res.sel ? Theme.text : res.modelData.hasData ? Theme.softText : Theme.mutedText
                                font.pixelSize: Theme.body.pixelSize
                                font.bold: res.sel
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                text: res.modelData.category
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.mutedText
                                font: Theme.caption
                            }
                        }
                        Rectangle {
                            objectName: res.modelData.hasData ? "guide-res-week" : "guide-res-watch"
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            width: 30
                            height: 22
                            radius: 6
                            color: "transparent"
                            border.width: res.modelData.hasData ? 0 : 1
                            border.color: res.sel ? Theme.accent : Theme.outline
                            OlvoIcon {
                                anchors.centerIn: parent
                                icon: res.modelData.hasData ? "calendar" : "play"
                                color: res.sel ? Theme.accent : Theme.mutedText
                                size: 12
                            }
                        }
                        MouseArea { anchors.fill: parent; onClicked: root.ctl.tapResult(res.index) }
                    }
                }
            }
        }
    }
}
