import QtQuick
import QtQuick.Controls
import Olvo

// The category column at the start edge of wide landscape windows: a
// header with back, the title and the search button, then one row per
// category with its icon, label and count (a lock when blocked). The rows
// come ready to show: { label, icon (an icon name: "grid", "heart", "clock", or ""),
// count ("" when none), blocked }.
Rectangle {
    id: panel
    property var rows: []
    property int selectedIndex: -1
    property real rowExtent: rules.panelRowExtent(1)
    property real startInset: 0
    property real bottomInset: 0
    property string backLabel: L10n.s.text("settingsBack")
    property real _lastViewport: -1
    readonly property alias list: rowList
    signal selectRow(int index)
    signal openSheet()
    signal back()

    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: L10n.s.text("categories")

    PhoneViewRules { id: rules }

    // Keeps the selected row in view: centred when it lies outside.
    function revealSelected() {
        if (panel.selectedIndex < 0 || panel.selectedIndex >= panel.rows.length)
            return
        const maxOffset = Math.max(0, rowList.contentHeight + rowList.topMargin + rowList.bottomMargin - rowList.height)
        const offset = rowList.contentY + rowList.topMargin
        const next = rules.panelRevealOffset(panel.selectedIndex, panel.rowExtent, offset, rowList.height, maxOffset)
        if (next !== offset) {
            rowList.contentY = next - rowList.topMargin
            rowList.forceLayout()
        }
    }
    onSelectedIndexChanged: Qt.callLater(revealSelected)
    onRowsChanged: Qt.callLater(revealSelected)
    onRowExtentChanged: Qt.callLater(revealSelected)
    Component.onCompleted: Qt.callLater(revealSelected)

    Rectangle {
        width: 1
        height: parent.height
        anchors.right: parent.right
        color: Theme.outline
    }
    // Placed by anchors, never by x: the start inset and the end border
    // change sides with the layout.
    Item {
        id: header
        anchors.left: parent.left
        anchors.leftMargin: panel.startInset
        anchors.right: parent.right
        anchors.rightMargin: 1
        height: 56
        PhoneTap {
            id: backButton
            objectName: "phone.panel.back"
            width: 48
            height: 48
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            radius: 24
            navZone: 1
            navBack: true
            label: panel.backLabel
            onTapped: panel.back()
            OlvoIcon {
                anchors.centerIn: parent
                // The back arrow points the way the page reads.
                icon: "back"
                color: Theme.text
                size: 20
            }
        }
        Text {
            objectName: "phone.panel.title"
            anchors.left: backButton.right
            anchors.right: sheetButton.left
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            text: L10n.s.text("categories")
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.text
            font.family: Theme.title.family
            font.weight: Font.Bold
            font.pixelSize: 16
        }
        PhoneTap {
            id: sheetButton
            objectName: "phone.panel.sheet"
            width: 48
            height: 48
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            radius: 24
            navZone: 1
            navSheet: true
            label: L10n.s.text("searchCategoriesHint")
            onTapped: panel.openSheet()
            OlvoIcon {
                anchors.centerIn: parent
                icon: "search"
                color: Theme.text
                size: 18
            }
        }
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: 1
        height: 1
        color: Theme.outline
    }
    ListView {
        id: rowList
        objectName: "phone.panel.list"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.leftMargin: panel.startInset
        anchors.right: parent.right
        anchors.rightMargin: 1
        clip: true
        topMargin: 4
        bottomMargin: panel.bottomInset + 8
        cacheBuffer: panel.rowExtent * 4
        model: panel.rows.length
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { interactive: true }
        onHeightChanged: {
            if (panel._lastViewport < 0 || rules.viewportMoved(panel._lastViewport, height)) {
                panel._lastViewport = height
                Qt.callLater(panel.revealSelected)
            }
        }
        delegate: PhoneTap {
            id: rowTap
            required property int index
            readonly property var row: panel.rows[index] || ({})
            readonly property bool isSelected: index === panel.selectedIndex
            objectName: "phone.panel.row." + index
            width: rowList.width
            height: panel.rowExtent
            radius: 12
            navZone: 1
            navSelected: isSelected
            selected: isSelected
            label: row.label || ""
            onTapped: panel.selectRow(index)
            // A row that takes key focus scrolls into view.
            onActiveFocusChanged: if (activeFocus) rowList.positionViewAtIndex(index, ListView.Contain)
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 12
                color: rowTap.isSelected ? HomeV2Colors.warm(Theme.brandAccent, 0.45, 0.17)
                     : rowTap.focused ? Theme.alpha("white", 0.06) : "transparent"
            }
            // Anchored, not placed by x: mirrored with the layout.
            Rectangle {
                anchors.left: parent.left
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: Math.max(16, panel.rowExtent - 26)
                radius: 1.5
                color: Theme.brandAccent
                visible: rowTap.isSelected
            }
            OlvoIcon {
                id: rowIcon
                objectName: "phone.panel.row.icon"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: icon === "" ? 0 : 22
                icon: rowTap.row.icon || ""
                color: rowTap.isSelected ? Theme.text : Theme.mutedText
                size: 16
            }
            Text {
                objectName: "phone.panel.row.label"
                anchors.left: rowIcon.right
                anchors.leftMargin: rowIcon.width > 0 ? 8 : 0
                anchors.right: rowTap.row.blocked ? rowLock.left : trailing.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                // Set, not natural: a Latin name in an Arabic panel lines
                // up at the side the panel reads from.
                horizontalAlignment: Text.AlignLeft
                text: rowTap.row.label || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: rowTap.isSelected ? Theme.text : Theme.mutedText
                font.family: Theme.body.family
                font.weight: rowTap.isSelected ? Font.Bold : Font.Medium
                font.pixelSize: 14
            }
            OlvoIcon {
                id: rowLock
                objectName: "phone.panel.row.lock"
                visible: rowTap.row.blocked === true
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: "lock"
                color: Theme.mutedText
                size: 12
            }
            Text {
                id: trailing
                objectName: "phone.panel.row.trailing"
                visible: !rowLock.visible
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: rowTap.row.count || ""
                color: rowTap.isSelected ? HomeV2Colors.ring(Theme.brandAccent) : Theme.mutedText
                font.family: Theme.caption.family
                font.pixelSize: 12
            }
        }
    }
}
