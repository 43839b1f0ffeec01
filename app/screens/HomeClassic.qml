import QtQuick
import Olvo

// The classic home layout for small windows: a scrolling page with the top
// bar, the banners, four section cards, the guide row, the resume rail and
// the footer. The focused control follows the controller's index.
Flickable {
    id: page
    objectName: "homeClassic"
    property QtObject home: null
    readonly property bool narrow: width < 520
    readonly property int focusedIndex: home ? home.focused : 0
    readonly property color accent: Theme.brandAccent
    contentWidth: width
    contentHeight: body.implicitHeight + (narrow ? 14 : 22)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    // Brings the focused section into view.
    onFocusedIndexChanged: {
        const target = focusedIndex < 0 ? railRow : (focusedIndex === 10 || focusedIndex === 11) ? guideRow
                     : (focusedIndex === 20 || focusedIndex === 22) ? topBar : cardsRow
        const y = target.mapToItem(body, 0, 0).y
        scroller.to = Math.max(0, Math.min(y - 0.12 * height, contentHeight - height))
        scroller.restart()
        if (focusedIndex < 0)
            rail.positionViewAtIndex(-1 - focusedIndex, ListView.Contain)
    }
    NumberAnimation { id: scroller; target: page; property: "contentY"; duration: Motion.dur(240); easing.type: Easing.InOutQuad }

    component FocusBox: Rectangle {
        property bool lit: false
        color: "transparent"
        radius: 14
        border.width: lit ? 2 : 1
        border.color: lit ? page.accent : HomeV2Colors.alpha("white", 0.10)
        Behavior on border.color { ColorAnimation { duration: Motion.dur(160) } }
    }

    Column {
        id: body
        width: page.width
        spacing: 0

        // Top bar.
        Item {
            id: topBar
            // The chip sits at the physical left and settings at the
            // physical right in either direction, as the focus map has them.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            width: parent.width
            height: (page.narrow ? 10 + 6 : 18 + 10) + 46
            // The centre block: store name and, when the account status is
            // shown, its pill; inset clear of the chip and the clock.
            Column {
                readonly property real inset: page.width >= 840 ? Math.max(page.width >= 600 ? 168 : 0, page.home && page.home.chipVisible ? 200 : 0)
                                                                : Math.max(page.home && page.home.chipVisible ? 58 : 0, page.width >= 600 ? 168 : 0)
                anchors.centerIn: parent
                width: Math.max(0, page.width - 2 * inset)
                spacing: 4
                Text {
                    objectName: "homeClassic.storeName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: page.home ? page.home.storeName : ""
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.family: "Inter"
                    font.pixelSize: page.narrow ? 20 : 27
                    font.bold: true
                }
                Rectangle {
                    objectName: "homeClassic.statusPill"
                    visible: page.home !== null && page.home.statusShown
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: pillRow.implicitWidth + 20
                    height: 24
                    radius: 12
                    color: HomeV2Colors.alpha(HomeV2Colors.background, 0.6)
                    border.color: HomeV2Colors.alpha("white", 0.12)
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7
                            height: 7
                            radius: 3.5
                            color: page.home ? page.home.statusColor : "transparent"
                        }
                        Text {
                            text: page.home ? page.home.statusLabel : ""
                            textFormat: Text.PlainText
                            color: page.home ? page.home.statusColor : "white"
                            font.family: "Inter"
                            font.pixelSize: 12
                            font.bold: true
                        }
                        Text {
                            visible: text !== ""
                            text: page.home ? page.home.statusLine : ""
                            textFormat: Text.PlainText
                            color: page.home && page.home.statusTone === 2 ? HomeV2Colors.red
                                 : page.home && page.home.statusTone === 1 ? HomeV2Colors.amber : Theme.mutedText
                            font.family: "Inter"
                            font.pixelSize: 12
                        }
                    }
                }
            }
            AppClockChip {
                visible: page.width >= 600
                anchors.right: parent.right
                anchors.rightMargin: (page.narrow ? 16 : 28) + 46 + 12
                anchors.verticalCenter: parent.verticalCenter
            }
            HomePlaylistChip {
                objectName: "homeClassic.chip"
                visible: page.home !== null && page.home.chipVisible
                anchors.left: parent.left
                anchors.leftMargin: page.narrow ? 16 : 28
                anchors.verticalCenter: parent.verticalCenter
                focused: page.focusedIndex === 22
                mode: page.width < 840 ? 1 : 0
                name: page.home ? page.home.chipName : ""
                count: page.home ? page.home.chipCount : 0
                caption: L10n.s.text("playlistChipCaption")
                label: L10n.s.text("playlistChangeLabel")
                onTapped: if (page.home) page.home.tap(22)
            }
            FocusBox {
                objectName: "homeClassic.settings"
                anchors.right: parent.right
                anchors.rightMargin: page.narrow ? 16 : 28
                anchors.verticalCenter: parent.verticalCenter
                width: 46
                height: 46
                radius: 23
                lit: page.focusedIndex === 20
                OlvoIcon {
                    anchors.centerIn: parent
                    icon: "\u2699"
                    color: parent.lit ? page.accent : Theme.softText
                    size: 22
                }
                MouseArea { anchors.fill: parent; onClicked: if (page.home) page.home.tap(20) }
            }
        }

        HomeBanners {
            home: page.home
            narrow: page.narrow
            x: page.narrow ? 16 : 28
            width: page.width - 2 * x
        }
        Item { width: 1; height: 6 }

        // Section cards.
        Item {
            id: cardsRow
            width: parent.width
            height: (page.narrow ? 150 : 196) + 14
            Row {
                x: page.narrow ? 14 : 28
                y: 14
                spacing: page.narrow ? 10 : 16
                Repeater {
                    model: 4
                    delegate: FocusBox {
                        id: card
                        required property int index
                        objectName: "homeClassic.card." + index
                        readonly property bool disabled: index < 3 && page.home !== null && page.home.cardsUnavailable
                        width: (page.width - 2 * (page.narrow ? 14 : 28) - 3 * (page.narrow ? 10 : 16)) / 4
                        height: page.narrow ? 150 : 196
                        lit: page.focusedIndex === index && !disabled
                        gradient: Gradient {
                            GradientStop { position: 0; color: HomeV2Colors.tileTop }
                            GradientStop { position: 1; color: HomeV2Colors.background }
                        }
                        Column {
                            anchors.fill: parent
                            anchors.margins: 14
                            spacing: 6
                            Text {
                                width: parent.width
                                text: [L10n.s.text("liveTv"), L10n.s.text("movies"), L10n.s.text("series"), L10n.s.text("library")][card.index]
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: card.disabled ? Theme.mutedText : Theme.text
                                font.family: "Inter"
                                font.bold: true
                                font.pixelSize: page.narrow ? 17 : 22
                            }
                            Text {
                                objectName: "homeClassic.cardSub." + card.index
                                width: parent.width
                                text: page.home ? page.home.countTexts[card.index] : ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                color: card.disabled ? Theme.mutedText : Theme.secondaryText
                                font.family: "Inter"
                                font.pixelSize: page.narrow ? 13 : 14
                            }
                            Text {
                                visible: card.index < 3 && text !== "" && page.home !== null && page.home.loadStates[card.index] !== 1
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                text: page.home ? page.home.updatedText : ""
                                textFormat: Text.PlainText
                                color: HomeV2Colors.alpha("white", 0.5)
                                font.family: "Inter"
                                font.pixelSize: 11
                            }
                        }
                        HomeV2LoadingLine {
                            visible: card.index < 3 && page.home !== null && page.home.loadStates[card.index] === 1
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            fixedHeight: 3
                            lineColor: page.accent
                        }
                        MouseArea { anchors.fill: parent; onClicked: if (page.home) page.home.tap(card.index) }
                    }
                }
            }
        }
        Item { width: 1; height: page.narrow ? 10 : 14 }

        // Guide and catch-up.
        Item {
            id: guideRow
            width: parent.width
            height: page.narrow ? 46 : 52
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Repeater {
                    model: page.home && page.home.showCatchup ? [10, 11] : [10]
                    delegate: FocusBox {
                        required property int modelData
                        objectName: "homeClassic.guide." + modelData
                        width: Math.min(380, Math.max(280, 0.26 * page.width))
                        height: guideRow.height
                        radius: height / 2
                        lit: page.focusedIndex === modelData
                        color: Theme.brandSurface
                        Text {
                            anchors.centerIn: parent
                            text: modelData === 10 ? L10n.s.text("tvGuide") : L10n.s.text("catchupTitle")
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.family: "Inter"
                            font.bold: true
                            font.pixelSize: page.narrow ? 13 : 15
                        }
                        MouseArea { anchors.fill: parent; onClicked: if (page.home) page.home.tap(modelData) }
                    }
                }
            }
        }

        // Continue watching.
        Item {
            id: railRow
            visible: page.home !== null && page.home.resumeCount > 0
            width: parent.width
            height: visible ? 20 + 30 + 138 : 0
            Text {
                x: page.narrow ? 16 : 28
                y: 20
                text: L10n.s.text("continueWatching")
                textFormat: Text.PlainText
                color: page.accent
                font.family: "Inter"
                font.bold: true
                font.pixelSize: 16
            }
            ListView {
                id: rail
                x: page.narrow ? 16 : 28
                y: 50
                width: page.width - 2 * x
                height: 138
                orientation: ListView.Horizontal
                spacing: 14
                clip: true
                model: page.home ? page.home.resumeCount + 1 : 0
                delegate: FocusBox {
                    required property int index
                    readonly property bool seeAll: page.home !== null && index === page.home.resumeCount
                    readonly property var item: !seeAll && page.home ? page.home.rail[index] : null
                    objectName: seeAll ? "homeClassic.seeAll" : "homeClassic.resume." + index
                    width: seeAll ? 116 : 164
                    height: 138
                    lit: page.focusedIndex === -1 - index
                    Column {
                        anchors.fill: parent
                        anchors.margins: 6
                        spacing: 4
                        HomeV2NoArt {
                            width: parent.width
                            height: 80
                            visible: parent.parent.item !== null
                            title: parent.parent.item ? parent.parent.item.title : ""
                            live: parent.parent.item ? parent.parent.item.live : false
                        }
                        Text {
                            width: parent.width
                            text: parent.parent.seeAll ? L10n.s.text("seeAll") : (parent.parent.item ? parent.parent.item.title : "")
                            horizontalAlignment: Text.AlignLeft // a Latin title at the reading side too
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: parent.parent.lit ? "white" : Theme.softText
                            font.family: "Inter"
                            font.pixelSize: 13
                        }
                        Text {
                            visible: parent.parent.item !== null
                            width: parent.width
                            text: parent.parent.item ? parent.parent.item.typeLabel
                                  + (parent.parent.item.progress > 0 ? " \u00B7 " + Math.round(parent.parent.item.progress * 100) + "%" : "") : ""
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.mutedText
                            font.family: "Inter"
                            font.pixelSize: 11
                        }
                    }
                    MouseArea { anchors.fill: parent; onClicked: if (page.home) page.home.tap(-1 - parent.index) }
                }
            }
        }
        Item { width: 1; height: page.narrow ? 14 : 18 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            // Read in the language's direction: the Latin name first must not
            // turn an Arabic line around (its full stop at the wrong end).
            text: L10n.s.directed(L10n.s.text("footerDisclaimer"))
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.mutedText
            font.family: "Inter"
            font.pixelSize: 11
        }
    }
}
