import QtQuick
import Olvo

// One playlist of the manager: badge, name, host, chips, the provider
// status line on the one in use, and the round more button at the end.
Item {
    id: root
    property var card: ({})
    property QtObject layout: null
    property string inUseLabel: ""
    property string defaultLabel: ""
    property string moreLabel: ""
    readonly property Item body: cardItem
    readonly property Item moreButton: more
    signal pressed()
    signal morePressed()

    readonly property real badgeSize: layout ? layout.badge : 44
    readonly property bool wide: layout ? layout.wide : false
    implicitHeight: Math.max(badgeSize, texts.implicitHeight) + 2 * (layout ? layout.padV : 12)

    CinemaFocusCard {
        id: cardItem
        objectName: "playlist-card-" + root.card.id
        anchors.fill: parent
        tone: 0
        selected: root.card.inUse === true
        revealOnFocus: true
        focus: root.card.autofocus === true
        RepeatInertFocus.enabled: true
        Accessible.role: Accessible.Button
        Accessible.name: root.card.spoken || ""
        onTapped: root.pressed()
        onSecondary: root.morePressed()

        PlaylistMonogram {
            id: badge
            objectName: "playlist-monogram-" + root.card.id
            // Anchored, so that it mirrors with the card (a plain x does not).
            anchors.left: parent.left
            anchors.leftMargin: root.layout ? root.layout.padH : 14
            anchors.verticalCenter: parent.verticalCenter
            size: root.badgeSize
            initial: root.card.initial || ""
            active: root.card.inUse === true
        }
        Column {
            id: texts
            objectName: "playlist-texts-" + root.card.id
            anchors.left: badge.right
            anchors.leftMargin: root.layout ? root.layout.gapBadge : 14
            anchors.right: parent.right
            anchors.rightMargin: root.layout ? root.layout.endSlot : 64
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                objectName: "playlist-name-" + root.card.id
                width: parent.width
                // Set, so that it mirrors: a Latin name still starts at the
                // column's start in right-to-left text.
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: root.layout ? root.layout.nameSize : 17
                font.weight: Font.DemiBold
                text: root.card.name || ""
            }
            Text {
                objectName: "playlist-host-" + root.card.id
                visible: (root.card.host || "") !== ""
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                // A host reads left to right, but sits at the column's start.
                LayoutMirroring.enabled: false
                horizontalAlignment: root.LayoutMirroring.enabled ? Text.AlignRight : Text.AlignLeft
                color: Theme.mutedText
                font.pixelSize: root.layout ? root.layout.hostSize : 12.5
                text: root.card.host || ""
            }
            Flow {
                objectName: "playlist-chips-" + root.card.id
                width: parent.width
                spacing: 6
                PlaylistChip {
                    textSize: root.layout ? root.layout.chipText : 11
                    leftToRight: true
                    textColor: Theme.softText
                    text: root.card.xtream ? "XTREAM" : "M3U"
                }
                PlaylistChip {
                    visible: root.card.isDefault === true
                    textSize: root.layout ? root.layout.chipText : 11
                    textColor: Theme.tone("warn")
                    icon: "star"
                    text: root.defaultLabel
                }
                PlaylistChip {
                    objectName: "playlist-inuse-" + root.card.id
                    visible: root.card.inUse === true
                    textSize: root.layout ? root.layout.chipText : 11
                    textColor: Qt.tint(Theme.brandAccent, Qt.rgba(1, 1, 1, 0.45))
                    tint: Theme.brandAccent
                    dot: true
                    dotColor: Theme.brandAccent
                    text: root.inUseLabel
                }
            }
            PlaylistStatusLineView {
                objectName: "playlist-status-" + root.card.id
                visible: root.card.inUse === true && root.card.hasStatus === true
                width: parent.width
                label: root.card.statusLabel || ""
                detail: root.card.statusDetail || ""
                toneColor: root.card.statusColor || "transparent"
                windowWidth: root.layout ? root.layout.windowWidth : 1280
                windowHeight: root.layout ? root.layout.windowHeight : 820
            }
        }
    }
    CinemaFocusCard {
        id: more
        objectName: "playlist-more-" + root.card.id
        tone: 1
        radius: 999
        width: root.layout ? root.layout.moreSize : 44
        height: width
        anchors.right: parent.right
        anchors.rightMargin: root.layout ? root.layout.moreInset : 10
        anchors.verticalCenter: parent.verticalCenter
        RepeatInertFocus.enabled: true
        Accessible.role: Accessible.Button
        Accessible.name: root.moreLabel
        onTapped: root.morePressed()
        OlvoIcon {
            anchors.centerIn: parent
            color: Theme.text
            size: more.width * 0.5
            icon: "more"
        }
    }
}
