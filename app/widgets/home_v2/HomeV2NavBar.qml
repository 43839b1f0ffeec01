import QtQuick
import Olvo

// The TV home's top bar: brand, status pill, playlist chip, search,
// settings and the clock, laid out by the width plan.
Item {
    id: bar
    objectName: "homeV2.navBar"
    property QtObject home: null
    property real viewWidth: 1920
    property real viewHeight: 1080
    readonly property real s: plan.scale
    readonly property int focusIndex: home ? home.focused : 0
    readonly property color accent: Theme.brandAccent
    height: plan.barHeight

    HomeV2NavModel {
        id: plan
        home: bar.home
        viewWidth: bar.viewWidth
        viewHeight: bar.viewHeight
    }

    component RoundButton: HomeV2Tap {
        id: round
        property string icon: ""
        property bool muted: false
        width: 56 * bar.s
        height: 56 * bar.s
        anchors.verticalCenter: parent.verticalCenter
        onTapped: (n) => { if (bar.home) bar.home.tap(n) }
        HomeV2Shadows {
            anchors.fill: parent
            radius: width / 2
            shadows: round.focused && !round.muted
                     ? HomeV2Paint.halo(bar.accent, bar.s, 0.24).concat(HomeV2Paint.glow(bar.accent, bar.s, 0.22)) : []
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: round.focused && !round.muted ? HomeV2Colors.warm(bar.accent, 0.38, 0.19, 0.94) : "transparent"
            border.width: round.focused ? Math.max(2.3 * bar.s, 2) : 0
            border.color: round.muted ? HomeV2Colors.alpha("white", 0.35) : HomeV2Colors.ring(bar.accent)
        }
        OlvoIcon {
            anchors.centerIn: parent
            icon: round.icon
            color: round.muted ? HomeV2Colors.alpha("white", 0.35) : round.focused ? HomeV2Colors.peach(bar.accent) : "white"
            size: Math.max(30 * bar.s, 18)
        }
    }

    Row {
        anchors.fill: parent
        // Brand.
        Item {
            id: brand
            objectName: "homeV2.brand"
            width: plan.slot
            height: parent.height
            clip: true
            Row {
                id: brandRow
                objectName: "homeV2.brandRow"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 24 * bar.s
                transformOrigin: bar.LayoutMirroring.enabled ? Item.Right : Item.Left
                scale: plan.shrunk && implicitWidth > brand.width - 18 * bar.s ? (brand.width - 18 * bar.s) / implicitWidth : 1
                HomeV2LogoMark {
                    size: 44 * bar.s
                    anchors.verticalCenter: parent.verticalCenter
                }
                Row {
                    objectName: "homeV2.wordmark"
                    visible: plan.wordmark
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property real room: brand.width - 18 * bar.s - 44 * bar.s - 24 * bar.s
                    Text {
                        width: plan.shrunk ? implicitWidth : Math.min(implicitWidth, Math.max(0, parent.room - suffix.implicitWidth))
                        elide: plan.shrunk ? Text.ElideNone : Text.ElideRight
                        text: plan.brandMain
                        textFormat: Text.PlainText
                        color: "white"
                        font.family: "Inter"
                        font.weight: Font.Bold
                        font.pixelSize: Math.max(29 * bar.s, 16)
                        font.letterSpacing: -0.2
                        wrapMode: Text.NoWrap
                    }
                    Text {
                        id: suffix
                        visible: plan.brandSuffix !== ""
                        text: plan.brandSuffix
                        textFormat: Text.PlainText
                        color: HomeV2Colors.mixWhite(bar.accent, 0.08)
                        font.family: "Inter"
                        font.weight: Font.Bold
                        font.pixelSize: Math.max(29 * bar.s, 16)
                        font.letterSpacing: -0.2
                        wrapMode: Text.NoWrap
                    }
                }
            }
        }
        // Status pill.
        Item {
            id: pillArea
            width: parent.width - brand.width - clusterRow.width
            height: parent.height
            HomeV2Tap {
                id: pill
                visible: plan.pillShown
                node: 36
                focused: bar.focusIndex === 36
                label: plan.pillSpoken
                width: plan.pillWidth
                height: plan.pillHeight
                // Beside the brand, in either direction.
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                transformOrigin: bar.LayoutMirroring.enabled ? Item.Right : Item.Left
                scale: pillArea.width - 24 * bar.s < width && width > 0 ? Math.max(0, pillArea.width - 24 * bar.s) / width : 1
                onTapped: (n) => { if (bar.home) bar.home.tap(n) }
                HomeV2Shadows {
                    anchors.fill: parent
                    radius: height / 2
                    shadows: pill.focused ? HomeV2Paint.halo(bar.accent, bar.s, 0.24).concat(HomeV2Paint.glow(bar.accent, bar.s, 0.22)) : []
                }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: pill.focused ? HomeV2Colors.warm(bar.accent, 0.38, 0.19, 0.94) : HomeV2Colors.alpha(HomeV2Colors.background, 0.58)
                    border.width: pill.focused ? Math.max(2.3 * bar.s, 2) : Math.max(bar.s, 1)
                    border.color: pill.focused ? HomeV2Colors.ring(bar.accent) : HomeV2Colors.alpha("white", 0.12)
                }
                // Both lines from the reading side: the second under the
                // label, past the dot, in either direction.
                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: Math.max(26 * bar.s, 12)
                    anchors.rightMargin: Math.max(26 * bar.s, 12)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Math.max(3 * bar.s, 1.5)
                    Row {
                        anchors.left: parent.left
                        spacing: Math.max(12 * bar.s, 6)
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(12 * bar.s, 7)
                            height: width
                            radius: width / 2
                            color: plan.pillColor
                        }
                        Text {
                            objectName: "homeV2.pillLabel"
                            text: plan.pillLabel
                            textFormat: Text.PlainText
                            color: plan.pillColor
                            font.family: "Inter"
                            font.weight: Font.DemiBold
                            font.pixelSize: Math.max(19 * bar.s, 12)
                        }
                        Item {
                            visible: plan.pillVersion !== ""
                            width: Math.max(24 * bar.s, 10) - Math.max(12 * bar.s, 6)
                            height: 1
                        }
                        Text {
                            visible: plan.pillVersion !== ""
                            anchors.verticalCenter: parent.verticalCenter
                            text: plan.pillVersion
                            textFormat: Text.PlainText
                            color: HomeV2Colors.alpha("white", 0.42)
                            font.family: "Inter"
                            font.weight: Font.Medium
                            font.pixelSize: Math.max(15 * bar.s, 11)
                        }
                    }
                    Text {
                        objectName: "homeV2.pillLine2"
                        anchors.left: parent.left
                        anchors.leftMargin: Math.max(12 * bar.s, 7) + Math.max(12 * bar.s, 6)
                        visible: text !== ""
                        text: [plan.pillExpiry, plan.pillDevices, plan.pillHint].filter(t => t !== "").join(" \u00B7 ")
                        textFormat: Text.PlainText
                        color: plan.pillExpiry !== "" ? (plan.pillTone === 2 ? HomeV2Colors.red : plan.pillTone === 1 ? HomeV2Colors.amber : Theme.secondaryText)
                                                     : Theme.secondaryText
                        font.family: "Inter"
                        font.pixelSize: Math.max(15 * bar.s, 11)
                    }
                }
            }
        }
        Row {
            id: clusterRow
            height: parent.height
            HomePlaylistChip {
                visible: bar.home !== null && bar.home.chipVisible
                anchors.verticalCenter: parent.verticalCenter
                focused: bar.focusIndex === 22
                mode: 0
                name: bar.home ? bar.home.chipName : ""
                count: bar.home ? bar.home.chipCount : 0
                caption: L10n.s.text("playlistChipCaption")
                label: L10n.s.text("playlistChangeLabel")
                onTapped: if (bar.home) bar.home.tap(22)
            }
            Item {
                visible: bar.home !== null && bar.home.chipVisible
                width: 12 * bar.s
                height: 1
            }
            RoundButton {
                node: 35
                icon: "\u{1F50D}"
                label: L10n.s.text("search")
                focused: bar.focusIndex === 35
                muted: bar.home !== null && bar.home.cardsUnavailable
            }
            Item { width: 26 * bar.s; height: 1 }
            RoundButton {
                node: 20
                icon: "\u2699"
                label: L10n.s.text("settings")
                focused: bar.focusIndex === 20
            }
            Item { width: 40 * bar.s; height: 1 }
            Text {
                objectName: "homeV2.clock"
                anchors.verticalCenter: parent.verticalCenter
                AppClockTextController { id: clock }
                text: clock.text
                textFormat: Text.PlainText
                color: Theme.secondaryText
                font.family: "Inter"
                font.pixelSize: Math.max(19 * bar.s, 11)
            }
        }
    }
}
