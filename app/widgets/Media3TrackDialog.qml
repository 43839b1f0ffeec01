import QtQuick
import Olvo

// The audio and subtitle dialog of the native VOD screen: the title, then
// one scrolling list of headers, track rows, notes, the subtitle style rows
// and their sample. Rows show the controller's focus; a tap acts on a row;
// keys go to the controller.
FocusScope {
    id: root
    objectName: "media3-track-dialog"
    focus: true
    // Null-safe reads: the controller goes with its route, maybe first.
    property Media3TrackDialogController dialog: null
    readonly property Media3TrackDialogController ctl: dialog

    Keys.onPressed: (e) => { e.accepted = root.ctl ? root.ctl.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) : false }
    Keys.onReleased: (e) => { e.accepted = root.ctl ? root.ctl.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) : false }
    Component.onCompleted: root.forceActiveFocus()

    Accessible.role: Accessible.Dialog
    Accessible.name: ctl?.title ?? ""

    Rectangle {
        id: panel
        objectName: "media3-track-panel"
        anchors.centerIn: parent
        width: Math.min(440, root.width - 32)
        height: Math.min(root.height * 0.8, header.height + list.contentHeight + 32)
        radius: 18
        color: Theme.surface
        border.color: Theme.outline

        Text {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
            textFormat: Text.PlainText
            text: root.ctl?.title ?? ""
            color: Theme.text
            font: Theme.title
            elide: Text.ElideRight
        }
        ListView {
            id: list
            objectName: "media3-track-list"
            anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 12 }
            clip: true
            spacing: 4
            model: root.ctl?.rows ?? []
            currentIndex: root.ctl?.focusRow ?? -1
            highlightFollowsCurrentItem: false
            boundsBehavior: Flickable.StopAtBounds
            onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                readonly property string kind: modelData.kind
                readonly property bool focusedRow: index === (root.ctl?.focusRow ?? -1)
                objectName: modelData.key
                width: ListView.view.width
                height: kind === "header" ? headerText.implicitHeight + 10
                      : kind === "sample" ? sampleBox.height + 12
                      : kind === "note" ? noteOnly.implicitHeight + 12
                      : Math.max(48, rowColumn.implicitHeight + 16)

                Accessible.role: row.modelData.focusable ? Accessible.Button : Accessible.StaticText
                Accessible.name: row.modelData.note !== "" ? row.modelData.label + ", " + row.modelData.note : row.modelData.label
                Accessible.focusable: row.modelData.focusable
                Accessible.focused: row.focusedRow
                Accessible.checkable: row.modelData.focusable
                Accessible.checked: row.modelData.selected

                Text {
                    id: headerText
                    visible: row.kind === "header"
                    anchors { left: parent.left; leftMargin: 8; bottom: parent.bottom }
                    textFormat: Text.PlainText
                    text: row.modelData.label
                    color: Theme.secondaryText
                    font: Theme.caption
                }
                Text {
                    id: noteOnly
                    visible: row.kind === "note"
                    anchors { left: parent.left; right: parent.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: row.modelData.label
                    color: Theme.mutedText
                    font: Theme.body
                }
                Rectangle {
                    id: card
                    visible: row.modelData.focusable
                    anchors.fill: parent
                    radius: 12
                    opacity: row.modelData.enabled ? 1 : 0.45
                    color: row.focusedRow ? Theme.raisedSurface
                         : row.modelData.selected ? Theme.alpha(Theme.brandAccent, 0.12) : Theme.alpha(Theme.surface, 0)
                    border.width: row.focusedRow ? 2 : 0
                    border.color: Theme.brandAccent
                    Column {
                        id: rowColumn
                        anchors { left: parent.left; right: check.left; leftMargin: 14; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        spacing: 2
                        // From the reading side, a Latin track name in Arabic too.
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: row.modelData.label
                            color: row.modelData.selected && row.modelData.enabled ? Theme.brandAccent : Theme.text
                            font: Theme.body
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            visible: text !== ""
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: row.modelData.note
                            color: Theme.mutedText
                            font: Theme.caption
                        }
                    }
                    OlvoIcon {
                        id: check
                        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                        visible: row.modelData.selected && row.modelData.enabled
                        icon: "check"
                        color: Theme.brandAccent
                        size: Theme.body.pixelSize
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: row.modelData.enabled
                        onClicked: root.ctl?.activate(row.index)
                    }
                }
                Rectangle {
                    id: sampleBox
                    visible: row.kind === "sample"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 6
                    width: parent.width - 16
                    height: sample.height + 24
                    radius: 12
                    color: Theme.background
                    Media3SubtitleBlock {
                        id: sample
                        anchors.centerIn: parent
                        cue: row.kind === "sample" ? (root.ctl?.sampleText ?? "") : ""
                        fontPx: root.ctl?.sampleFontPx ?? 22
                        textColor: root.ctl?.sampleColor ?? Theme.text
                        box: root.ctl?.sampleBox ?? true
                        maxWidth: sampleBox.width - 16
                    }
                }
            }
        }
    }

}
