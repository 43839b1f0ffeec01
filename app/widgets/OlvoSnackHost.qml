import QtQuick
import Olvo

// Paints the current notice of `Snack` at the bottom of its parent.
Item {
    id: host
    anchors.fill: parent
    z: 1000
    // Over the routes, outside their mirroring: the icon leads the message
    // from the reading side.
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    Item {
        id: notice
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        height: box.height
        opacity: Snack.shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Snack.transitionMs } }

        OlvoRectGlow {
            anchors.fill: box
            glowRadius: 6
            spread: 0.1
            color: Qt.rgba(0, 0, 0, 0.45)
            cornerRadius: 20
        }
        Rectangle {
            id: box
            width: parent.width
            height: Math.max(48, row.implicitHeight + 28)
            radius: 14
            color: Theme.raisedSurface
            border.width: 1
            border.color: Theme.outline
            Row {
                id: row
                x: 16
                width: parent.width - 32
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                OlvoIcon {
                    objectName: "snackIcon"
                    icon: Snack.icon !== "" ? Snack.icon : "info"
                    color: Snack.accent
                    size: 18
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "snackMessage"
                    width: row.width - 30
                    // Beside the icon, whatever the message's own direction.
                    horizontalAlignment: Text.AlignLeft
                    text: Snack.message
                    textFormat: Text.PlainText
                    color: "white"
                    font: Theme.body
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
