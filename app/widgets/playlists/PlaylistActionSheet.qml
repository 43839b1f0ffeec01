import QtQuick
import Olvo

// The dialog for one playlist: its monogram and name, then one row per
// action; the first row has focus. Back closes it with no action.
FocusScope {
    id: root
    focus: true
    property PlaylistActionSheetController sheet: fallback
    PlaylistActionSheetController { id: fallback }
    PlaylistsLayout { id: layout; windowWidth: root.width; windowHeight: root.height }

    Keys.onPressed: (e) => { e.accepted = root.sheet.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Keys.onReleased: (e) => { e.accepted = root.sheet.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Accessible.role: Accessible.Dialog
    Accessible.name: sheet.title

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(layout.wide ? 560 * layout.scale : 420, root.width - 48)
        height: column.implicitHeight + 48
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 14
            Row {
                spacing: 14
                width: parent.width
                PlaylistMonogram {
                    size: 44
                    initial: root.sheet.initial
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 58
                    horizontalAlignment: Text.AlignLeft // a Latin name at the reading side too
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: layout.wide ? Math.max(17, 26 * layout.scale) : 18
                    font.weight: Font.DemiBold
                    text: root.sheet.title
                }
            }
            Repeater {
                model: root.sheet.rows
                CinemaFocusCard {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: modelData.key
                    width: column.width
                    height: 56
                    tone: 0
                    focus: index === 0
                    RepeatInertFocus.enabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    onTapped: root.sheet.choose(modelData.act)
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: parent.left
                        anchors.leftMargin: 18
                        spacing: 14
                        OlvoIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.text
                            size: layout.wide ? Math.max(20, 26 * layout.scale) : 21
                            icon: row.modelData.icon
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.pixelSize: layout.wide ? Math.max(15, 21 * layout.scale) : 15
                            font.weight: Font.DemiBold
                            text: row.modelData.label
                        }
                    }
                }
            }
        }
    }
}
