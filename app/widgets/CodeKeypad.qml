import QtQuick
import Olvo

// The code keypad's grid: the 32 code characters in 6 or 8 columns and the
// Backspace, Paste and Connect keys below, always left to right. Keys go
// to the keypad's controller; a tap or click on a cell moves the highlight
// there and presses it.
FocusScope {
    id: root
    property CodeKeypadController keypad: null
    property string backspaceLabel: L10n.s.text("backspace")
    property string pasteLabel: L10n.s.text("actionPaste")
    property string connectLabel: L10n.s.text("quickPairConnect")
    readonly property int columns: keypad ? keypad.columns : 8
    readonly property real cellWidth: Math.max(44, Math.min(64, (availableWidth - 6 * (columns - 1)) / columns))
    property real availableWidth: 480
    objectName: "code-keypad"
    activeFocusOnTab: true
    focus: true
    implicitWidth: columns * cellWidth + (columns - 1) * 6
    implicitHeight: grid.height + 4 + 52
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Binding { target: root.keypad; property: "columns"; value: root.availableWidth >= 520 ? 8 : 6; when: root.keypad !== null }

    Keys.onPressed: (e) => { e.accepted = root.keypad.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat, e.modifiers, e.text) }
    Keys.onReleased: (e) => { e.accepted = root.keypad.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat, e.modifiers) }

    component Cell: Rectangle {
        id: cell
        property int cellIndex: 0
        property string label: ""
        property string glyph: ""
        readonly property bool highlighted: root.activeFocus && root.keypad && root.keypad.focused === cellIndex
        readonly property bool connectReady: cellIndex === 34 && root.keypad && root.keypad.canConnect
        objectName: root.keypad ? root.keypad.keyCell(cellIndex) : ""
        height: 52
        radius: 10
        opacity: root.keypad && root.keypad.enabled ? 1 : 0.4
        color: highlighted ? Theme.alpha(Theme.text, 0.16)
             : connectReady ? Theme.alpha(Theme.brandAccent, 0.12) : Theme.surface
        border.width: highlighted ? 3 : 1
        border.color: highlighted ? Theme.text : connectReady ? Theme.brandAccent : Theme.outline
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: root.keypad.tap(cellIndex)
        Row {
            anchors.centerIn: parent
            spacing: 6
            OlvoIcon {
                visible: cell.glyph !== ""
                anchors.verticalCenter: parent.verticalCenter
                icon: cell.glyph
                color: cell.connectReady ? Theme.brandAccent : Theme.text
                size: Theme.label.pixelSize
            }
            Text {
                textFormat: Text.PlainText
                text: cell.label
                color: cell.connectReady ? Theme.brandAccent : Theme.text
                font: cell.cellIndex < 32 ? Theme.title : Theme.label
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: { root.forceActiveFocus(); root.keypad.tap(cell.cellIndex) }
        }
    }

    Grid {
        id: grid
        columns: root.columns
        spacing: 6
        Repeater {
            model: root.keypad ? root.keypad.characters : []
            Cell {
                required property int index
                required property string modelData
                cellIndex: index
                width: root.cellWidth
                label: modelData
            }
        }
    }
    Row {
        id: actions
        y: grid.height + 4
        spacing: 6
        readonly property real keyWidth: (root.implicitWidth - 12) / 3
        Cell { cellIndex: 32; width: actions.keyWidth; glyph: "\u232B"; label: root.backspaceLabel }
        Cell { cellIndex: 33; width: actions.keyWidth; glyph: "\u2398"; label: root.pasteLabel }
        Cell { cellIndex: 34; width: actions.keyWidth; glyph: "\u26AF"; label: root.connectLabel }
    }
}
