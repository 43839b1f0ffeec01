import QtQuick
import Olvo

// The favourite mark: a filled red heart when the title is a favourite,
// else an outlined muted one, in a 48 × 48 tap target.
PhoneTap {
    id: heart
    property bool isFavourite: false
    width: 48
    height: 48
    radius: 24
    OlvoIcon {
        anchors.centerIn: parent
        icon: heart.isFavourite ? "heart" : "heart_outline"
        color: heart.isFavourite ? Theme.tone("danger") : Theme.mutedText
        size: 24
    }
}
