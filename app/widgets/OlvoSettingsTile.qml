import QtQuick
import Olvo

// An activatable settings row, painted from its look (olvo_settings_tile):
// icon badge, title with the value line and hint under it, the value pill
// and the trailing icon. One focusable card; a busy row takes no activation.
GlowFocusCard {
    id: tile
    property var row: ({})
    // The page's text scaling (the page caps it).
    property real textScale: 1
    signal activated()
    objectName: row.key || ""
    implicitHeight: Math.max(row.tall ? 72 : 64, body.implicitHeight + 24)
    borderRadius: 16
    focusedScale: 1.02
    accent: row.glow !== undefined ? row.glow : Theme.brandAccent
    // Lighter while focused, and opaque then: the glow behind the card
    // shows round it, not through it.
    background: focused ? Qt.tint(Theme.brandBackground, Theme.alpha(Theme.text, 0.08)) : Theme.alpha(Theme.text, 0.04)
    RepeatInertFocus.enabled: true
    layer.enabled: true
    Accessible.role: Accessible.Button
    Accessible.name: row.semantics || ""
    Accessible.onPressAction: if (row.enabled) tile.activated()
    onTapped: if (row.enabled) tile.activated()

    Row {
        id: body
        x: 14
        width: tile.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        OlvoIconBadge {
            id: badge
            objectName: (tile.row.key || "") + "-icon"
            size: tile.row.compact ? 40 : 44
            icon: tile.row.icon || ""
            tone: tile.row.tone || "brand"
            emphasis: tile.focused
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: body.width - badge.width - (pill.visible ? pill.width + 14 : 0) - (trail.visible ? trail.width + 14 : 0) - 14
            spacing: 3
            Text {
                objectName: (tile.row.key || "") + "-title"
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
                // Set from the reading side also when the title is Latin.
                horizontalAlignment: Text.AlignLeft
                text: tile.row.title || ""
                color: Theme.text
                font: Theme.scaled(Theme.label, tile.textScale)
            }
            OlvoLabel {
                objectName: (tile.row.key || "") + "-line"
                visible: tile.row.line === true
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: tile.row.ltr && L10n.rightToLeft ? Text.AlignRight : Text.AlignLeft
                LayoutMirroring.enabled: tile.row.ltr ? false : undefined
                label: tile.row.shown || ""
                color: tile.row.valueColor !== undefined ? tile.row.valueColor : Theme.text
                font: Theme.scaled(tile.row.mono ? Theme.mono : Theme.body, tile.textScale)
            }
            Text {
                objectName: (tile.row.key || "") + "-hint"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                text: tile.row.hint || ""
                color: Theme.mutedText
                font: Theme.scaled(Theme.caption, tile.textScale)
            }
        }
        OlvoValuePill {
            id: pill
            objectName: (tile.row.key || "") + "-pill"
            visible: tile.row.pill === true
            anchors.verticalCenter: parent.verticalCenter
            text: tile.row.shown || ""
            tint: tile.row.valueColor !== undefined ? tile.row.valueColor : Theme.accent
            dot: tile.row.dot === true
            ltr: tile.row.ltr === true
            mono: tile.row.mono === true
            textScale: tile.textScale
        }
        OlvoIcon {
            id: trail
            objectName: (tile.row.key || "") + "-trailing"
            // A chevron points the reading way (the icon turns itself).
            visible: icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            icon: tile.row.trailing || ""
            color: Theme.mutedText
            size: 20
        }
    }
}
