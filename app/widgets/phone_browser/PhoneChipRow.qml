import QtQuick
import Olvo

// The category chips under the phone browser's search field: a round
// filter button that opens the category sheet, then one chip per entry.
// Entries come ready to show: { label, icon (an icon name:
// "grid", "heart", "clock", or ""), locked, selected }.
Item {
    id: row
    property var chips: []
    property int selectedIndex: -1
    property real rowHeight: 44
    // The arrow-key column of the filter button and the chips: the pane's,
    // so Up and Down cross the row between the search field and the list.
    property int navZone: 2
    signal select(int index)
    signal all()

    height: rowHeight
    readonly property alias list: chipList

    // The smallest jump that shows the whole selected chip (none when it
    // is in view already); back to the start when the selection is not
    // among the chips. Never animated.
    function revealSelected() {
        if (row.selectedIndex < 0 || row.selectedIndex >= chipList.count) {
            chipList.positionViewAtBeginning()
            return
        }
        chipList.positionViewAtIndex(row.selectedIndex, ListView.Contain)
    }
    onSelectedIndexChanged: Qt.callLater(row.revealSelected)
    Component.onCompleted: Qt.callLater(row.revealSelected)

    PhoneTap {
        id: filter
        objectName: "phone.chips.filter"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: row.rowHeight - 4
        height: row.rowHeight - 4
        radius: height / 2
        navZone: row.navZone
        label: L10n.s.text("categories")
        onTapped: row.all()
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.alpha("white", 0.07)
            border.width: 1
            border.color: Theme.alpha("white", 0.10)
            OlvoIcon {
                anchors.centerIn: parent
                icon: "tune"
                color: Theme.text
                size: 20
            }
        }
    }

    ListView {
        id: chipList
        objectName: "phone.chips.list"
        anchors.left: filter.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        height: parent.height
        orientation: ListView.Horizontal
        spacing: 8
        rightMargin: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: row.chips
        delegate: PhoneTap {
            id: chip
            required property var modelData
            required property int index
            objectName: "phone.chip." + index
            y: 2
            height: row.rowHeight - 4
            width: Math.min(200, content.implicitWidth + 28)
            radius: height / 2
            navZone: row.navZone
            selected: modelData.selected
            label: modelData.label
            onTapped: row.select(index)
            onActiveFocusChanged: if (activeFocus) chipList.positionViewAtIndex(index, ListView.Contain)
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: chip.selected ? HomeV2Colors.warm(Theme.brandAccent, 0.45, 0.2) : Theme.alpha("white", 0.07)
                border.width: chip.selected ? 1.4 : 1
                border.color: chip.selected ? Theme.alpha(Theme.brandAccent, 0.85) : Theme.alpha("white", 0.10)
            }
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 6
                OlvoIcon {
                    visible: icon !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    icon: chip.modelData.icon || ""
                    color: chip.selected ? Theme.text : HomeV2Colors.soft
                    size: 16
                }
                Text {
                    id: chipLabel
                    objectName: "phone.chip.label"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 200 - 28 - (chip.modelData.locked ? 20 : 0) - 22)
                    textFormat: Text.PlainText
                    text: chip.modelData.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: chip.selected ? Theme.text : HomeV2Colors.soft
                    font.family: Theme.body.family
                    font.pixelSize: 13
                    font.weight: chip.selected ? Font.Bold : Font.Medium
                }
                OlvoIcon {
                    visible: chip.modelData.locked
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "lock"
                    color: Theme.mutedText
                    size: 14
                }
            }
        }
    }
}
