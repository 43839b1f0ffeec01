import QtQuick
import Olvo

// The corner mark of a library tile: the red heart of a favourite, or the
// amber broken link of a favourite this playlist does not have.
OlvoIcon {
    property bool placeholder: false
    icon: placeholder ? "link" : "heart"
    color: placeholder ? Theme.warning : Theme.tone("danger")
    size: 16
}
