import QtQuick
import Olvo

// The settings screen's view: header (back chip, title, status cluster)
// and one scrolling list of the rows its controller builds. Arrow keys go
// to the controller, which names the focused row; OK, taps and clicks on a
// row activate it through the controller.
FocusScope {
    id: root
    focus: true
    property SettingsScreen screen: null

    OlvoAmbientBackground { anchors.fill: parent; tint: Theme.brandAccent }
    TvRouteBackHandler { }

    Loader {
        anchors.fill: parent
        active: root.screen !== null
        focus: true
        sourceComponent: pageComponent
    }

    Component {
        id: pageComponent
        FocusScope {
            id: page
            focus: true
            readonly property SettingsScreen s: root.screen
            readonly property real sidePad: page.width >= 600 ? 24 : 16
            LayoutMirroring.enabled: page.s.rtl
            LayoutMirroring.childrenInherit: true

            Binding { target: page.s; property: "viewWidth"; value: page.width }
            Keys.onPressed: (e) => { e.accepted = page.s.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }

            function itemFor(key) {
                for (let i = 0; i < rowsRepeater.count; ++i) {
                    const l = rowsRepeater.itemAt(i)
                    if (l && l.item && l.item.objectName === key)
                        return l.item
                }
                return null
            }
            function focusRow() {
                const it = page.itemFor(page.s.focusKey)
                if (!it)
                    return
                // Rows made by a rebuild (a narrow window's compact rows, a
                // value that changed) are placed first, so that the row
                // scrolls to where it stands.
                column.forceLayout()
                it.forceActiveFocus()
            }
            Connections {
                target: page.s
                function onFocusKeyChanged() { page.focusRow() }
                function onChanged() { settle.restart() }
                function onFocusSelfRequested() { page.forceActiveFocus() }
            }
            // After a rebuild the focused row's item may be new. The page's
            // own timer runs this after the rows are rebuilt and dies with
            // the page (a route popped in the same turn never runs it).
            Timer {
                id: settle
                interval: 0
                property bool first: true
                onTriggered: {
                    const f = page.Window.activeFocusItem
                    if (first || !f || f === page || !f.activeFocusOnTab)
                        page.focusRow()
                    first = false
                }
            }
            Component.onCompleted: settle.restart()

            // Header.
            Item {
                id: header
                width: parent.width
                height: 84
                OlvoBackChip {
                    id: backChip
                    objectName: "settings-back"
                    anchors.left: parent.left
                    anchors.leftMargin: page.sidePad
                    anchors.verticalCenter: parent.verticalCenter
                    hasTap: true
                    semanticLabel: L10n.s.text("settingsBack")
                    onTapped: page.s.back()
                }
                Text {
                    objectName: "settings-title"
                    anchors.left: backChip.right
                    anchors.leftMargin: 14
                    anchors.right: cluster.left
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: L10n.s.text("settingsTitle")
                    color: Theme.text
                    font: Theme.title
                }
                AppStatusCluster {
                    id: cluster
                    anchors.right: parent.right
                    anchors.rightMargin: page.sidePad
                    anchors.verticalCenter: parent.verticalCenter
                    windowWidth: page.width
                }
            }

            Flickable {
                id: list
                objectName: "settings-list"
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                contentHeight: column.implicitHeight + 32
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                // Always scrollable, also when it fits.
                interactive: true
                Column {
                    id: column
                    width: Math.min(680, page.width - 2 * page.sidePad)
                    x: (page.width - width) / 2
                    spacing: 10
                    Repeater {
                        id: rowsRepeater
                        model: page.s.rows
                        Loader {
                            id: slot
                            required property var modelData
                            width: column.width
                            sourceComponent: modelData.kind === "tile" ? tileComp : modelData.kind === "info" ? infoComp : headerComp
                            Component {
                                id: tileComp
                                OlvoSettingsTile {
                                    width: column.width
                                    row: slot.modelData
                                    ensureVisible: true
                                    onActivated: page.s.activate(row.key)
                                    onFocusedChanged: if (focused) page.s.setFocusKey(row.key)
                                }
                            }
                            Component {
                                id: infoComp
                                OlvoInfoRow { width: column.width; row: slot.modelData }
                            }
                            Component {
                                id: headerComp
                                OlvoSettingsSectionHeader {
                                    width: column.width
                                    title: slot.modelData.title
                                    first: slot.modelData.first === true
                                    rtl: page.s.rtl
                                }
                            }
                        }
                    }
                }
            }
            // The scroll bar.
            Rectangle {
                visible: list.visibleArea.heightRatio < 1
                anchors.right: parent.right
                anchors.rightMargin: 4
                y: list.y + list.visibleArea.yPosition * list.height
                width: 4
                height: Math.max(24, list.visibleArea.heightRatio * list.height)
                radius: 2
                color: Theme.alpha(Theme.text, 0.25)
            }
        }
    }
}
