import QtQuick
import Olvo

// A read-only settings row: icon badge, title, detail line in light grey,
// hint, and a toned pill at the end. Not focusable.
Rectangle {
    id: info
    property var row: ({})
    // The page's text scaling (the page caps it).
    property real textScale: 1
    objectName: row.key || ""
    implicitHeight: Math.max(row.tall ? 72 : 64, body.implicitHeight + 24)
    radius: 16
    color: Theme.alpha(Theme.text, 0.03)
    border.width: 1
    border.color: Theme.alpha(Theme.text, 0.06)
    layer.enabled: true
    Accessible.role: Accessible.StaticText
    Accessible.name: row.semantics || ""

    Row {
        id: body
        x: 14
        width: info.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        OlvoIconBadge {
            id: badge
            size: info.row.compact ? 40 : 44
            icon: info.row.icon || ""
            tone: info.row.tone || "info"
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: body.width - badge.width - (pill.visible ? pill.width + 14 : 0) - 14
            spacing: 3
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                text: info.row.title || ""
                color: Theme.text
                font: Theme.scaled(Theme.label, info.textScale)
            }
            Text {
                objectName: (info.row.key || "") + "-detail"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
                horizontalAlignment: info.row.ltr && info.LayoutMirroring.enabled ? Text.AlignRight : Text.AlignLeft
                LayoutMirroring.enabled: info.row.ltr ? false : undefined
                text: info.row.detail || ""
                color: info.row.detailColor !== undefined ? info.row.detailColor : Theme.secondaryText
                font: Theme.scaled(Theme.body, info.textScale)
            }
            Text {
                objectName: (info.row.key || "") + "-line"
                visible: text !== ""
                width: parent.width
                elide: Text.ElideRight
                textFormat: Text.PlainText
                horizontalAlignment: info.row.ltr && info.LayoutMirroring.enabled ? Text.AlignRight : Text.AlignLeft
                LayoutMirroring.enabled: info.row.ltr ? false : undefined
                text: info.row.pillLine || ""
                color: info.row.pillColor !== undefined ? info.row.pillColor : Theme.text
                font: Theme.scaled(Theme.body, info.textScale)
            }
            Text {
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                text: info.row.hint || ""
                color: Theme.mutedText
                font: Theme.scaled(Theme.caption, info.textScale)
            }
        }
        OlvoValuePill {
            id: pill
            objectName: (info.row.key || "") + "-pill"
            visible: (info.row.pillText || "") !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: info.row.pillText || ""
            tint: info.row.pillColor !== undefined ? info.row.pillColor : Theme.accent
            dot: info.row.dot === true
            ltr: info.row.ltr === true
            textScale: info.textScale
        }
    }
}
