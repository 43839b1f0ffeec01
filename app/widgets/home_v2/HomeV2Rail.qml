import QtQuick
import Olvo

// The "Recently Watched" rail of the TV home: a header with "See all" and a
// row of tiles that scrolls so the focused entry shows whole.
Item {
    id: rail
    objectName: "homeV2.rail"
    property QtObject home: null
    property real viewWidth: 1920
    property real viewHeight: 1080
    readonly property real s: Math.min(viewWidth / 1920, viewHeight / 1080)
    readonly property var g: HomeV2RailRules.geometry(viewWidth, viewHeight)
    readonly property var items: home ? home.rail : []
    readonly property int count: items.length
    readonly property int focusIndex: home ? home.focused : 0
    readonly property color accent: Theme.brandAccent
    readonly property real inset: g.side - g.gap / 2
    // Right-to-left, the first entry sits at the right end: the scroll
    // rules work on the distance from the start end.
    readonly property bool mirrored: LayoutMirroring.enabled
    readonly property real maxScroll: Math.max(0, flick.contentWidth - flick.width)
    function fromStart(contentX) { return mirrored ? maxScroll - contentX : contentX }

    function revealFocused(animate) {
        const i = -1 - focusIndex
        if (focusIndex >= 0 || i >= count) {
            if (!animate && mirrored)
                flick.contentX = maxScroll
            return
        }
        const target = fromStart(HomeV2RailRules.reveal(viewWidth, viewHeight, i, fromStart(flick.contentX), maxScroll))
        if (Math.abs(target - flick.contentX) < 0.5)
            return
        if (animate && Motion.full) {
            scroller.to = target
            scroller.restart()
        } else {
            flick.contentX = target
        }
    }
    onFocusIndexChanged: Qt.callLater(revealFocused, true)
    onMaxScrollChanged: Qt.callLater(revealFocused, false)
    Component.onCompleted: revealFocused(false)

    // Header.
    Item {
        readonly property real startMargin: 0.05 * rail.viewWidth
        readonly property real endMargin: 0.05 * rail.viewWidth - Math.min(17 * rail.s, 0.05 * rail.viewWidth)
        x: rail.mirrored ? endMargin : startMargin
        width: rail.viewWidth - startMargin - endMargin
        height: 48 * rail.s
        y: 0.716 * rail.viewHeight - height / 2
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - seeAll.width - 12 * rail.s
            text: L10n.s.text("recentlyWatched")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font.family: "Inter"
            font.weight: Font.DemiBold
            font.pixelSize: Math.max(23 * rail.s, 14)
            lineHeight: 1.2
        }
        HomeV2Tap {
            id: seeAll
            node: -1 - rail.count
            focused: rail.focusIndex === node
            label: L10n.s.text("seeAll")
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 48 * rail.s
            width: seeAllRow.implicitWidth + 30 * rail.s
            onTapped: (n) => rail.home.tap(n)
            HomeV2Shadows {
                anchors.fill: parent
                radius: 24 * rail.s
                shadows: seeAll.focused ? HomeV2Paint.halo(rail.accent, rail.s, 0.22).concat(HomeV2Paint.glow(rail.accent, rail.s, 0.18)) : []
            }
            Rectangle {
                anchors.fill: parent
                radius: 24 * rail.s
                color: seeAll.focused ? HomeV2Colors.warm(rail.accent, 0.38, 0.19, 0.94) : "transparent"
                border.width: seeAll.focused ? Math.max(2.3 * rail.s, 2) : 0
                border.color: HomeV2Colors.ring(rail.accent)
            }
            Row {
                id: seeAllRow
                anchors.verticalCenter: parent.verticalCenter
                x: 16 * rail.s
                spacing: 10 * rail.s
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.s.text("seeAll")
                    textFormat: Text.PlainText
                    wrapMode: Text.NoWrap
                    color: seeAll.focused ? "white" : Theme.secondaryText
                    font.family: "Inter"
                    font.weight: Font.Medium
                    font.pixelSize: Math.max(19 * rail.s, 11)
                }
                OlvoIcon {
                    objectName: "homeV2.seeAllChevron"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "chevron"
                    color: seeAll.focused ? "white" : Theme.secondaryText
                    size: Math.max(20 * rail.s, 13)
                }
            }
        }
    }

    // Row, cut off only at the side margins.
    Item {
        x: rail.inset
        y: 0.748 * rail.viewHeight - 40 * rail.s
        width: rail.viewWidth - 2 * rail.inset
        height: rail.g.itemH + rail.g.textBlock + 10 * rail.s + 80 * rail.s
        clip: true
        Flickable {
            id: flick
            objectName: "homeV2.railList"
            x: -rail.inset
            y: 40 * rail.s
            width: rail.viewWidth
            height: rail.g.itemH + rail.g.textBlock + 10 * rail.s
            // At least the view: a short rail then starts at the reading
            // side in both directions.
            contentWidth: Math.max(width, rail.g.side + rail.count * rail.g.extent - rail.g.gap + Math.max(0, rail.g.side - rail.g.gap) + rail.g.gap)
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            NumberAnimation { id: scroller; target: flick; property: "contentX"; duration: 220; easing.type: Easing.InOutQuad }
            Row {
                x: rail.mirrored ? flick.contentWidth - rail.g.side - width : rail.g.side
                spacing: rail.g.gap
                Repeater {
                    model: rail.items
                    delegate: HomeV2RailTile {
                        required property var modelData
                        required property int index
                        s: rail.s
                        item: modelData
                        index_: index
                        node: -1 - index
                        focused: rail.focusIndex === node
                        accent: rail.accent
                        artHeight: rail.g.itemH
                        width: rail.g.itemW
                        height: rail.g.itemH + rail.g.textBlock
                        onTapped: (n) => rail.home.tap(n)
                    }
                }
            }
        }
    }
}
