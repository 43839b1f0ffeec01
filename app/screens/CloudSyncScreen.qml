import QtQuick
import Olvo

// The cloud-sync screen's view: header (back chip, title, status cluster)
// and one scrolling column of the rows its controller builds. Up and Down
// move between the rows that act; OK, taps and clicks activate them
// through the controller.
FocusScope {
    id: root
    focus: true
    property CloudSyncScreen screen: null
    readonly property CloudSyncScreen s: screen
    readonly property real sidePad: width >= 600 ? 24 : 16
    // The user's text scaling, at most 1.3 on this page.
    readonly property real textScale: Math.min(Theme.textScale, 1.3)
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    GradientBackground { anchors.fill: parent }
    TvRouteBackHandler { }
    Binding { target: root.s; property: "viewWidth"; value: root.width; when: root.s !== null }

    function tiles() {
        const out = []
        for (let i = 0; i < rowsRepeater.count; ++i) {
            const l = rowsRepeater.itemAt(i)
            if (l && l.item && l.modelData.kind === "tile")
                out.push(l.item)
        }
        return out
    }
    // The row that had focus last: the rows are built anew whenever the
    // engine publishes a status, and focus stays on the same row.
    property string focusKey: ""
    function indexOfKey(t, key) {
        for (let i = 0; i < t.length; ++i)
            if (key !== "" && t[i].row.key === key) return i
        return -1
    }
    function focusFirst() {
        const t = root.tiles()
        const kept = root.indexOfKey(t, root.focusKey)
        if (kept >= 0) { t[kept].forceActiveFocus(); return }
        for (let i = 0; i < t.length; ++i) {
            if (t[i].row.autofocus) { t[i].forceActiveFocus(); return }
        }
        if (t.length > 0) t[0].forceActiveFocus()
        else backChip.forceActiveFocus()
    }
    function step(delta) {
        const t = root.tiles()
        const f = root.Window.activeFocusItem
        let at = -1
        for (let i = 0; i < t.length; ++i)
            if (t[i] === f) at = i
        if (f === backChip) { if (delta > 0 && t.length > 0) t[0].forceActiveFocus(); return true }
        // Between a rebuild and its focus repair, the move counts from the
        // row that had focus.
        if (at < 0) at = root.indexOfKey(t, root.focusKey)
        if (at < 0) { root.focusFirst(); return true }
        const next = at + delta
        if (next < 0) backChip.forceActiveFocus()
        else if (next < t.length) t[next].forceActiveFocus()
        return true
    }
    // Puts the focus back on the page when nothing in particular has it
    // (after the rows were rebuilt, or a dialog or the quick-pair screen
    // closed): on the row that had it while that row is still there, else
    // on the back chip; before any row had it, on the row that takes it
    // first. Never while a dialog above holds the keys.
    function keepFocus() {
        if (!root.enabled)
            return
        const f = root.Window.activeFocusItem
        if (f && f !== root && f.visible && (f.activeFocusOnTab !== false || f === backChip))
            return
        const kept = root.indexOfKey(root.tiles(), root.focusKey)
        if (kept >= 0 || root.focusKey === "") root.focusFirst()
        else backChip.forceActiveFocus()
    }
    onEnabledChanged: if (enabled) focusRepair.restart()
    Keys.onPressed: (e) => {
        if (e.key === Qt.Key_Down) e.accepted = root.step(1)
        else if (e.key === Qt.Key_Up) e.accepted = root.step(-1)
    }
    Connections {
        target: root.s
        function onChanged() { focusRepair.restart() }
        function onEnsureFocus() { focusRepair.restart() }
    }
    // The repair runs a turn later, once the rows are rebuilt; the timer goes
    // with the page, so a repair never runs on a page already taken down.
    Timer { id: focusRepair; interval: 0; onTriggered: root.keepFocus() }

    Item {
        id: header
        width: parent.width
        height: 84
        OlvoBackChip {
            id: backChip
            objectName: "cloudsync-back"
            anchors.left: parent.left
            anchors.leftMargin: root.sidePad
            anchors.verticalCenter: parent.verticalCenter
            activeFocusOnTab: true
            hasTap: true
            semanticLabel: L10n.s.text("settingsBack")
            onTapped: root.s.back()
            onActiveFocusChanged: if (activeFocus) root.s.noteFocus(objectName)
        }
        Text {
            objectName: "cloudsync-title"
            anchors.left: backChip.right
            anchors.leftMargin: 14
            anchors.right: cluster.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            // Set, not natural: the Latin name stands beside the back chip
            // in Arabic too.
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: L10n.s.text("cloudSyncTitle")
            color: Theme.text
            font: Theme.scaled(Theme.title, root.textScale)
        }
        AppStatusCluster {
            id: cluster
            anchors.right: parent.right
            anchors.rightMargin: root.sidePad
            anchors.verticalCenter: parent.verticalCenter
            windowWidth: root.width
        }
    }

    Flickable {
        id: list
        objectName: "cloudsync-list"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        interactive: true
        Column {
            id: column
            width: Math.min(680, root.width - 2 * root.sidePad)
            x: (root.width - width) / 2
            spacing: 10
            Repeater {
                id: rowsRepeater
                model: root.s ? root.s.rows : []
                onCountChanged: focusRepair.restart()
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
                            textScale: root.textScale
                            ensureVisible: true
                            onActivated: root.s.activate(row.key)
                            onFocusedChanged: if (focused) { root.focusKey = row.key; root.s.noteFocus(row.key) }
                        }
                    }
                    Component {
                        id: infoComp
                        OlvoInfoRow { width: column.width; row: slot.modelData; textScale: root.textScale }
                    }
                    Component {
                        id: headerComp
                        OlvoSettingsSectionHeader {
                            width: column.width
                            title: slot.modelData.title
                            first: slot.modelData.first === true
                            rtl: L10n.rightToLeft
                            textScale: root.textScale
                        }
                    }
                }
            }
        }
    }
}
