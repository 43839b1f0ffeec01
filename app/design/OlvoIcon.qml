import QtQuick
import Olvo

// An icon of the app's own set, named ("check", "cloudOff") or by the
// symbol that stands for it ("☁"), drawn in `color` in a `size` square.
// Arrows and chevrons point the reading way in a mirrored layout.
OlvoIconShape {
    property real size: 24
    width: size
    height: size
    layoutMirrored: LayoutMirroring.enabled
}
