import QtQuick
import Olvo

// A setting's value in a pill: one line cut with an ellipsis, at most 200
// wide, on a 12 % fill of its colour with a 30 % border; an optional dot.
Rectangle {
    id: pill
    property string text: ""
    property color tint: Theme.accent
    property bool dot: false
    property bool ltr: false
    property bool mono: false
    // The page's text scaling (the page caps it).
    property real textScale: 1
    objectName: "value-pill"
    implicitWidth: Math.min(200, row.implicitWidth + 20)
    implicitHeight: Math.round(28 * Math.max(1, textScale))
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Theme.alpha(tint, 0.12)
    border.width: 1
    border.color: Theme.alpha(tint, 0.30)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        LayoutMirroring.enabled: pill.ltr ? false : undefined
        LayoutMirroring.childrenInherit: true
        Rectangle {
            visible: pill.dot
            width: 7; height: 7; radius: 3.5
            anchors.verticalCenter: parent.verticalCenter
            color: pill.tint
        }
        OlvoLabel {
            objectName: "value-pill-text"
            width: Math.min(implicitWidth, 200 - 20 - (pill.dot ? 13 : 0))
            elide: Text.ElideRight
            maximumLineCount: 1
            label: pill.text
            color: pill.tint
            font: Theme.scaled(pill.mono ? Theme.mono : Theme.caption, pill.textScale)
        }
    }
}
