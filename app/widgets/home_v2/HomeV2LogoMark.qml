import QtQuick
import QtQuick.Window
import Olvo

// The brand mark in a square of `size`, decoded at the displayed height.
Image {
    id: mark
    property real size: 48
    width: size
    height: size
    source: "qrc:/Olvo/assets/brand/vantu_mark.png"
    fillMode: Image.PreserveAspectFit
    // Decoded in place (a small bundled file), so the old picture stays
    // until the new size is ready.
    asynchronous: false
    readonly property real ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 2
    sourceSize.height: Math.max(32, Math.min(512, Math.round(ratio * size)))
    Accessible.ignored: true
}
