import QtQuick
import Olvo

// One item of the catch-up rail (a full-width row) or of its chip strip
// (a pill): focused, selected or plain, with its channel count.
Item {
    id: item
    property bool chip: false
    property string text: ""
    property int number: 0
    property bool showCount: true
    property bool focused: false
    property bool selected: false
    signal tapped()

    Accessible.role: Accessible.Button
    Accessible.name: item.text
    Accessible.selected: item.selected

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: item.chip ? 0 : 0.5
        anchors.bottomMargin: item.chip ? 0 : 0.5
        radius: item.chip ? height / 2 : 8
        color: item.focused ? Theme.accent : item.selected ? Theme.alpha(Theme.accent, 0.1) : "transparent"
    }
    Row {
        anchors { left: parent.left; leftMargin: 14; right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
        spacing: 8
        Text {
            width: Math.min(implicitWidth, parent.width - (countText.visible ? countText.implicitWidth + 8 : 0))
            text: item.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: item.focused ? Theme.on(Theme.accent) : item.selected ? Theme.accent : Theme.text
            font.pixelSize: 12
            font.weight: item.focused || item.selected ? Font.DemiBold : Font.Normal
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: countText
            visible: item.showCount
            text: String(item.number)
            textFormat: Text.PlainText
            color: item.focused ? Theme.alpha(Theme.on(Theme.accent), 0.85) : Theme.mutedText
            font.pixelSize: Theme.caption.pixelSize
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    TapHandler { onTapped: item.tapped() }
}
