import QtQuick
import Olvo

// The four section tiles of the TV home: Live TV, Movies, Series and My
// Library, laid out by the tiles model to fit their texts.
Item {
    id: row
    property QtObject home: null
    property real viewWidth: 1920
    property real viewHeight: 1080
    readonly property real s: fit.scale
    readonly property color accent: Theme.brandAccent

    HomeV2TilesModel {
        id: fit
        viewWidth: row.viewWidth
        viewHeight: row.viewHeight
        cardsUnavailable: row.home ? row.home.cardsUnavailable : false
        counts: row.home ? row.home.counts : []
        languageCode: row.home ? row.home.languageCode : "en"
    }

    readonly property var icons: ["\u{1F4FA}", "\u{1F39E}", "\u{1F4BB}", "\u2606"]

    Row {
        anchors.fill: parent
        spacing: 24 * row.s
        Repeater {
            model: fit.tiles
            delegate: HomeV2Tap {
                id: tile
                required property var modelData
                readonly property int index_: modelData.index
                readonly property bool library: index_ === 3
                readonly property bool dimmed: row.home && row.home.cardsUnavailable && !library
                readonly property bool lit: focused && !dimmed
                readonly property int loadState: library || !row.home ? 2 : row.home.loadStates[index_]
                node: index_
                focused: row.home ? row.home.focused === index_ : false
                width: (row.width - 3 * 24 * row.s) / 4
                height: 155 * row.s
                scale: lit ? 1.03 : 1
                onTapped: (n) => { if (row.home) row.home.tap(n) }

                HomeV2Shadows {
                    anchors.fill: parent
                    radius: 16 * row.s
                    shadows: tile.lit ? HomeV2Paint.focusShadow(row.accent, row.s) : []
                }
                Rectangle {
                    id: box
                    anchors.fill: parent
                    radius: 16 * row.s
                    clip: true
                    gradient: Gradient {
                        GradientStop { position: 0; color: tile.lit ? HomeV2Colors.warm(row.accent, 0.34, 0.155) : HomeV2Colors.tileTop }
                        GradientStop { position: 0.5; color: tile.lit ? HomeV2Colors.warm(row.accent, 0.45, 0.085) : HomeV2Colors.tileMiddle }
                        GradientStop { position: 1; color: tile.lit ? HomeV2Colors.warm(row.accent, 0.45, 0.10) : HomeV2Colors.background }
                    }

                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        Item { width: fit.padStart; height: 1 }
                        Item {
                            width: fit.iconSize
                            height: fit.iconSize
                            anchors.verticalCenter: parent.verticalCenter
                            OlvoIcon {
                                anchors.centerIn: parent
                                icon: row.icons[tile.index_]
                                color: tile.dimmed ? HomeV2Colors.alpha("white", 0.35) : tile.lit ? HomeV2Colors.peach(row.accent) : "white"
                                size: fit.iconSize * 0.8
                            }
                        }
                        Item { width: fit.gap; height: 1 }
                        Column {
                            id: texts
                            anchors.verticalCenter: parent.verticalCenter
                            width: tile.width - fit.padStart - fit.iconSize - fit.gap - fit.padEnd
                            spacing: 11 * row.s
                            Row {
                                spacing: fit.badgeGap
                                width: parent.width
                                Text {
                                    objectName: "homeV2.tileTitle." + tile.index_
                                    width: Math.min(implicitWidth, texts.width - (badge.visible ? badge.width + fit.badgeGap : 0))
                                    text: tile.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: tile.dimmed ? HomeV2Colors.alpha("white", 0.55) : "white"
                                    font.family: "Inter"
                                    font.weight: Font.DemiBold
                                    font.pixelSize: fit.titleSize
                                    lineHeight: 1.2
                                }
                                Rectangle {
                                    id: badge
                                    objectName: "homeV2.count." + tile.index_
                                    visible: tile.modelData.count !== ""
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: countText.implicitWidth + 2 * fit.badgePad
                                    height: countText.implicitHeight + 0.24 * fit.countSize
                                    radius: fit.countSize
                                    color: HomeV2Colors.alpha("white", tile.lit ? 0.12 : 0.08)
                                    Text {
                                        id: countText
                                        anchors.centerIn: parent
                                        text: tile.modelData.count
                                        textFormat: Text.PlainText
                                        LayoutMirroring.enabled: false
                                        color: HomeV2Colors.alpha(HomeV2Colors.soft, tile.dimmed ? 0.45 : 1)
                                        font.family: "Inter"
                                        font.weight: Font.Medium
                                        font.pixelSize: fit.countSize
                                    }
                                }
                            }
                            // Equal-height subtitle blocks across the row.
                            Column {
                                objectName: "homeV2.tileSub." + tile.index_
                                width: parent.width
                                Accessible.role: Accessible.StaticText
                                Accessible.name: tile.modelData.subtitle
                                Text {
                                    visible: tile.modelData.wrap
                                    width: parent.width
                                    text: tile.modelData.subtitle
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    color: HomeV2Colors.alpha(HomeV2Colors.soft, tile.dimmed ? 0.45 : 1)
                                    font.family: "Inter"
                                    font.pixelSize: fit.subSize
                                    lineHeight: 1.2
                                }
                                Repeater {
                                    model: tile.modelData.wrap ? [] : Math.max(fit.subLines, tile.modelData.lines.length)
                                    delegate: Text {
                                        required property int index
                                        width: texts.width
                                        text: index < tile.modelData.lines.length ? tile.modelData.lines[index] : " "
                                        textFormat: Text.PlainText
                                        wrapMode: Text.NoWrap
                                        fontSizeMode: Text.HorizontalFit
                                        minimumPixelSize: 6
                                        color: HomeV2Colors.alpha(HomeV2Colors.soft, tile.dimmed ? 0.45 : 1)
                                        font.family: "Inter"
                                        font.pixelSize: fit.subSize * (index < tile.modelData.scales.length ? tile.modelData.scales[index] : 1)
                                        lineHeight: 1.2
                                    }
                                }
                            }
                        }
                    }
                    HomeV2LoadingLine {
                        visible: tile.loadState === 1 && !tile.dimmed
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        lineColor: row.accent
                        scale_: row.s
                    }
                }
                // Border in front of the content.
                Rectangle {
                    anchors.fill: parent
                    radius: 16 * row.s
                    color: "transparent"
                    border.width: tile.focused ? Math.max(2.3 * row.s, 2) : 1.2 * row.s
                    border.color: tile.focused ? (tile.dimmed ? HomeV2Colors.alpha("white", 0.35) : HomeV2Colors.ring(row.accent))
                                               : HomeV2Colors.alpha("white", 0.11)
                    Behavior on border.color { ColorAnimation { duration: HomeV2Paint.focusDuration } }
                }
                Rectangle {
                    visible: !tile.focused
                    x: 16 * row.s
                    width: parent.width - 32 * row.s
                    height: 1.2 * row.s
                    color: HomeV2Colors.alpha("white", 0.12)
                }
            }
        }
    }
}
