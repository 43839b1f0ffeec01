import QtQuick
import Olvo

// A poster of a locked category: a dark box with a lock and the notice.
PhoneTap {
    id: locked
    radius: 12
    label: L10n.s.text("adultContentLocked")
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.surface
        Column {
            anchors.centerIn: parent
            width: parent.width - 16
            spacing: 6
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u{1F512}"
                color: Theme.mutedText
                font.pixelSize: 22
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.s.text("adultContentLocked")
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
