import QtQuick
import Olvo

// The bottom sheet of every category of a section, over a dimmed page:
// a grab handle, the title with a close button, a search field and one
// row per entry (pinned entries first; while filtering only the matching
// categories). It opens at 86 % of the height and drags between 50 % and
// 95 %; dragging further down, the barrier, the close button and Back
// close it without a choice. Rows come ready to show: { label, icon,
// locked, selected }.
Item {
    id: sheet
    property var rows: []
    property OlvoTextController textController: null
    property real rowExtent: 56
    property real bottomInset: 0
    property real fraction: 0.86
    signal choose(int index)
    signal close()
    signal filterEdited(string text)

    // The page's loader gives it the page's size.
    implicitWidth: 360
    implicitHeight: 640

    function focusSearch() { search.forceActiveFocus() }
    // Key focus to the tap of row `i` (the one OK acts on), scrolled into view.
    function focusRow(i) {
        if (i < 0 || i >= rowList.count)
            return
        rowList.positionViewAtIndex(i, ListView.Contain)
        const r = rowList.itemAtIndex(i)
        if (r)
            r.tap.forceActiveFocus()
    }

    // The barrier: a tap outside closes.
    Rectangle {
        objectName: "phone.sheet.barrier"
        anchors.fill: parent
        color: Theme.alpha("black", 0.6)
        MouseArea {
            anchors.fill: parent
            onClicked: sheet.close()
        }
    }

    Rectangle {
        id: surface
        objectName: "phone.sheet"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * sheet.fraction
        color: HomeV2Colors.background
        radius: 24
        // Square bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 24
            color: parent.color
        }
        MouseArea { anchors.fill: parent } // taps on the surface stay on it

        Item {
            id: grab
            anchors.left: parent.left
            anchors.right: parent.right
            height: header.y + header.height
            property real startFraction: 0
            DragHandler {
                id: drag
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveChanged: {
                    if (active) {
                        grab.startFraction = sheet.fraction
                    } else if (sheet.fraction <= 0.5 && translation.y > 0
                               && grab.startFraction - translation.y / sheet.height < 0.45) {
                        sheet.close()
                    }
                }
                onTranslationChanged: {
                    if (!active || sheet.height <= 0)
                        return
                    const f = grab.startFraction - translation.y / sheet.height
                    sheet.fraction = Math.max(0.5, Math.min(0.95, f))
                }
            }
        }

        Rectangle {
            id: handle
            y: 10
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 4
            radius: 2
            color: Theme.alpha("white", 0.25)
        }
        Item {
            id: header
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: handle.y + handle.height + 12
            height: 48
            Text {
                anchors.left: parent.left
                anchors.right: closeButton.left
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: L10n.s.text("categories")
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.title.family
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            PhoneTap {
                id: closeButton
                objectName: "phone.sheet.close"
                anchors.right: parent.right
                width: 48
                height: 48
                radius: 24
                label: L10n.s.text("cancel")
                onTapped: sheet.close()
                OlvoIcon {
                    anchors.centerIn: parent
                    icon: "close"
                    color: Theme.text
                    size: 20
                }
            }
        }
        TvSearchField {
            id: search
            objectName: "phone.sheet.search"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: header.y + header.height + 8
            height: 44
            textController: sheet.textController
            hint: L10n.s.text("searchCategoriesHint")
            focusedHint: L10n.s.text("pressOkToType")
            clearTooltip: L10n.s.text("guideSearchClear")
            remoteMode: false
            maxLength: 100
            onTextEdited: (text) => sheet.filterEdited(text)
            onSubmitted: rowList.forceActiveFocus()
            onClearRequested: {
                if (sheet.textController)
                    sheet.textController.text = ""
                sheet.filterEdited("")
            }
            Keys.onEscapePressed: sheet.close()
            Keys.onBackPressed: sheet.close()
            onExit: (direction) => {
                if (direction === 4)
                    sheet.close()
                else
                    sheet.focusRow(Math.max(0, rowList.currentIndex))
            }
        }

        Text {
            objectName: "phone.sheet.noResults"
            visible: sheet.rows.length === 0
            anchors.centerIn: rowList
            textFormat: Text.PlainText
            text: L10n.s.text("noResults")
            color: Theme.mutedText
            font.family: Theme.body.family
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        ListView {
            id: rowList
            objectName: "phone.sheet.rows"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: search.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            clip: true
            bottomMargin: sheet.bottomInset + 8
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.rows
            delegate: Item {
                id: rowItem
                required property var modelData
                required property int index
                readonly property alias tap: tap
                width: rowList.width
                height: sheet.rowExtent
                PhoneTap {
                    id: tap
                    objectName: "phone.sheet.row." + rowItem.index
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.topMargin: 2
                    anchors.bottomMargin: 2
                    radius: 14
                    selected: rowItem.modelData.selected
                    label: rowItem.modelData.label
                    onTapped: sheet.choose(rowItem.index)
                    onActiveFocusChanged: if (activeFocus) rowList.positionViewAtIndex(rowItem.index, ListView.Contain)
                    Keys.onUpPressed: (event) => {
                        if (rowItem.index === 0)
                            search.forceActiveFocus()
                        else
                            sheet.focusRow(rowItem.index - 1)
                    }
                    Keys.onDownPressed: (event) => sheet.focusRow(rowItem.index + 1)
                    Keys.onReturnPressed: tap.activate()
                    Keys.onEnterPressed: tap.activate()
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        color: tap.selected ? HomeV2Colors.warm(Theme.brandAccent, 0.45, 0.18) : Theme.alpha("white", 0.04)
                    }
                    Row {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 0
                        OlvoIcon {
                            id: rowIcon
                            anchors.verticalCenter: parent.verticalCenter
                            width: icon === "" ? 0 : size + 10
                            icon: rowItem.modelData.icon || ""
                            color: HomeV2Colors.soft
                            size: 18
                        }
                        Text {
                            objectName: "phone.sheet.row.label"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - rowIcon.width - lock.width - check.width
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            text: rowItem.modelData.label
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            lineHeight: 1.25
                            color: Theme.text
                            font.family: Theme.body.family
                            font.pixelSize: 14
                            font.weight: rowItem.modelData.selected ? Font.Bold : Font.Medium
                        }
                        OlvoIcon {
                            id: lock
                            objectName: "phone.sheet.lock"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: rowItem.modelData.locked
                            width: visible ? size + 8 : 0
                            icon: "lock"
                            color: Theme.mutedText
                            size: 16
                        }
                        OlvoIcon {
                            id: check
                            anchors.verticalCenter: parent.verticalCenter
                            visible: rowItem.modelData.selected
                            width: visible ? size + 8 : 0
                            icon: "check"
                            color: Theme.brandAccent
                            size: 20
                        }
                    }
                }
            }
        }
    }
}
