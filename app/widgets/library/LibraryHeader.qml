import QtQuick
import Olvo

// The library's header: back chip, title, the four tab segments with their
// counts and the sort pill, in one row on wide windows or two rows (title
// row, tab row) on narrow ones. Focus comes from the screen's header index.
Item {
    id: header
    property var ctl: null
    readonly property var m: ctl ? ctl.metrics : ({})
    readonly property bool tv: m.tv === true
    readonly property bool narrow: m.narrow === true
    readonly property bool twoRow: m.twoRowHeader === true
    readonly property bool visibleItems: ctl ? ctl.anyVisible : false
    readonly property real chipHeight: tv ? 44 : narrow ? 36 : 40
    readonly property real backSize: tv ? 48 : narrow ? 38 : 42
    readonly property int focusIndex: ctl ? ctl.headerFocus : -1
    readonly property var tabKeys: ["all", "live", "movies", "series"]
    readonly property var tabLabels: [L10n.s.text("libraryTabAll"), L10n.s.text("live"), L10n.s.text("movies"),
                                      L10n.s.text("series")]

    height: m.headerBlockHeight || 64

    component Segment: Rectangle {
        id: seg
        property int tabIndex: 0
        readonly property bool selected: header.ctl && header.ctl.tab === tabIndex
        readonly property bool focusedHere: header.focusIndex === tabIndex + 1
        objectName: "library-tab-" + header.tabKeys[tabIndex]
        height: header.chipHeight
        radius: height / 2
        color: selected ? Qt.tint(Theme.surface, Theme.alpha(Theme.brandAccent, 0.16)) : Theme.surface
        border.width: focusedHere ? 2 : 0
        border.color: Theme.brandAccent
        Accessible.role: Accessible.Button
        Accessible.name: header.tabLabels[tabIndex]
        Row {
            id: segRow
            anchors.centerIn: parent
            spacing: header.narrow ? 6 : 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                // Inside the segment's rounded ends, beside the count: a
                // long label in a narrow window draws a little smaller.
                width: Math.min(implicitWidth, seg.width - 16 - segRow.spacing - countBadge.width)
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: header.tabLabels[seg.tabIndex]
                color: Theme.text
                font.family: Theme.label.family
                font.pixelSize: header.tv ? 15 : header.narrow ? 13 : 14
                font.weight: seg.selected ? Font.DemiBold : Font.Normal
            }
            Rectangle {
                id: countBadge
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(height, countText.implicitWidth + 10)
                height: countText.implicitHeight + 2
                radius: height / 2
                color: seg.selected ? Theme.brandAccent : Theme.raisedSurface
                CountTicker {
                    id: countText
                    anchors.centerIn: parent
                    value: header.ctl ? header.ctl.counts[seg.tabIndex] : 0
                    color: seg.selected ? Theme.onPrimary : Theme.secondaryText
                    font.family: Theme.label.family
                    font.pixelSize: (header.tv ? 15 : header.narrow ? 13 : 14) - 2.5
                }
            }
        }
        MouseArea { anchors.fill: parent; onClicked: header.ctl.tapTab(seg.tabIndex) }
    }

    component SortPill: Rectangle {
        id: pill
        objectName: "library-sort"
        height: header.chipHeight
        width: sortRow.implicitWidth + 28
        radius: height / 2
        color: Theme.surface
        border.width: header.focusIndex === 5 ? 2 : 0
        border.color: Theme.brandAccent
        Accessible.role: Accessible.Button
        Accessible.name: header.ctl ? header.ctl.sortLabel : ""
        Row {
            id: sortRow
            anchors.centerIn: parent
            spacing: 6
            OlvoIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "sort"
                color: Theme.secondaryText
                size: 15
            }
            OlvoLabel {
                objectName: "library-sort-label"
                anchors.verticalCenter: parent.verticalCenter
                label: header.ctl ? header.ctl.sortLabel : ""
                color: Theme.text
                font.family: Theme.label.family
                font.pixelSize: header.tv ? 15 : header.narrow ? 13 : 14
            }
        }
        MouseArea { anchors.fill: parent; onClicked: header.ctl.tapSort() }
    }

    component BackChip: OlvoBackChip {
        objectName: "library-back"
        size: header.backSize
        hasTap: true
        highlighted: header.focusIndex === 0
        semanticLabel: L10n.s.text("settingsBack")
        onTapped: header.ctl.tapBack()
    }

    component TitleText: Text {
        textFormat: Text.PlainText
        // "Brand · section": read from the reading side in either language.
        horizontalAlignment: Text.AlignLeft
        text: header.ctl ? L10n.s.directed(header.ctl.title) : ""
        color: Theme.text
        font.family: Theme.title.family
        font.bold: true
        font.pixelSize: header.tv ? 24 : header.narrow ? 18 : 21
        maximumLineCount: 1
        elide: Text.ElideRight
    }

    // Two rows: back chip, title, sort pill; then the four segments.
    Column {
        visible: header.twoRow
        x: header.m.sideMargin || 16
        width: header.width - 2 * x
        spacing: 8
        Row {
            width: parent.width
            height: header.narrow ? 48 : 52
            spacing: 12
            BackChip { anchors.verticalCenter: parent.verticalCenter }
            TitleText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - header.backSize - 24 - (sortTop.visible ? sortTop.width + 12 : 0)
                       - (statusTop.visible ? statusTop.width + 12 : 0)
            }
            SortPill { id: sortTop; visible: header.visibleItems; anchors.verticalCenter: parent.verticalCenter }
            AppStatusCluster {
                id: statusTop
                objectName: "libraryStatus"
                anchors.verticalCenter: parent.verticalCenter
                windowWidth: header.twoRow ? header.width : 0
            }
        }
        Row {
            visible: header.visibleItems
            width: parent.width
            spacing: 8
            Repeater {
                model: header.twoRow ? 4 : 0
                Segment { tabIndex: index; width: (header.width - 2 * (header.m.sideMargin || 16) - 24) / 4; height: 44 }
            }
        }
    }

    // One row: back chip, title when there is room, segments, sort pill at the end.
    Item {
        id: wideItem
        visible: !header.twoRow
        x: header.m.sideMargin || 32
        width: header.width - 2 * x
        height: header.height
        Row {
            id: wideRow
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: header.tv ? 18 : 14
            BackChip { id: wideBack; anchors.verticalCenter: parent.verticalCenter }
            TitleText {
                objectName: "library-title"
                visible: header.m.headerTitle === true
                anchors.verticalCenter: parent.verticalCenter
                // At most 280 wide, or what the row leaves beside the
                // segments, the sort pill and the status when that is more:
                // a title is cut only when there is no room for it.
                readonly property real room: wideItem.width - wideBack.width - 2 * wideRow.spacing - wideSegments.width
                                             - (wideSort.visible ? wideSort.width + 24 : 0)
                                             - (statusRow.visible ? statusRow.width + 12 : 0)
                width: Math.min(implicitWidth, Math.max(280, room))
                rightPadding: header.tv ? 10 : 6
            }
            Row {
                id: wideSegments
                visible: header.visibleItems
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Repeater {
                    model: header.twoRow ? 0 : 4
                    Segment { tabIndex: index; width: implicitSegmentWidth(index) }
                }
            }
        }
        SortPill {
            id: wideSort
            visible: header.visibleItems
            anchors.right: statusRow.visible ? statusRow.left : parent.right
            anchors.rightMargin: statusRow.visible ? 12 : 0
            anchors.verticalCenter: parent.verticalCenter
        }
        AppStatusCluster {
            id: statusRow
            objectName: "libraryStatus"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            windowWidth: header.twoRow ? 0 : header.width
        }
    }

    function implicitSegmentWidth(i) {
        return Math.max(84, header.tabLabels[i].length * (header.tv ? 9 : 8) + 56)
    }
}
