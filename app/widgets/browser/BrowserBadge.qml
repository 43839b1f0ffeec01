import QtQuick
import Olvo

// A quality badge ("4K", "FHD", "HD", "RAW"); nothing when empty.
Rectangle {
    id: badge
    property string label: ""
    visible: label !== ""
    width: visible ? badgeText.implicitWidth + 10 : 0
    height: 16
    radius: 4
    color: Theme.alpha(Theme.brandAccent, 0.2)
    Text {
        id: badgeText
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: badge.label
        color: Theme.brandAccent
        font.family: Theme.caption.family
        font.pixelSize: 9
        font.weight: Font.DemiBold
    }
}
