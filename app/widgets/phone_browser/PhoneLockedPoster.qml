import QtQuick
import Olvo

// A poster of a locked category: a dark box with a lock and the notice of
// whose lock holds it (`lockKey`).
PhoneTap {
    id: locked
    property string lockKey: "adultContentLocked"
    radius: 12
    label: L10n.s.text(locked.lockKey)
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.surface
        Column {
            anchors.centerIn: parent
            width: parent.width - 16
            spacing: 6
            OlvoIcon {
                objectName: "phone.lockedPoster.icon"
                anchors.horizontalCenter: parent.horizontalCenter
                icon: "lock"
                color: Theme.mutedText
                size: 22
            }
            Text {
                objectName: "phone.lockedPoster.text"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.s.text(locked.lockKey)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.mutedText
                font.family: Theme.caption.family
                font.pixelSize: 12
            }
        }
    }
}
