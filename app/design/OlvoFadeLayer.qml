import QtQuick
import Olvo

// A layer of controls faded in and out (a player's bars). Hidden, it takes
// no pointer input; shown, it takes it from the moment it is called up,
// before its fade has drawn a step: a click there must not fall through to
// what lies under it. `suppressed` hides it at once, without a fade.
Item {
    id: layer
    property bool shown: false
    property bool suppressed: false
    property int fadeMs: 180
    property bool animated: true
    opacity: shown ? 1 : 0
    visible: !suppressed && (shown || opacity > 0)
    enabled: shown
    Behavior on opacity {
        enabled: layer.animated
        NumberAnimation { duration: layer.fadeMs }
    }
}
