import QtQuick
import Olvo

// The current cue over the picture: bottom-centre, sized to the screen
// height, in the user's subtitle style, lifted above the control band while
// the controls show. Takes no focus and no pointer input.
Item {
    id: subsLayer
    objectName: "media3-subtitle-layer"
    property string cue: ""
    property int styleSize: SubtitleKit.styleSize
    property color styleColor: SubtitleKit.styleColor
    property bool styleBox: SubtitleKit.styleBox
    property bool lift: false
    property real liftPx: 0
    property real safeLeft: 0
    property real safeRight: 0
    property real safeBottom: 0

    readonly property real sideInset: SubtitleKit.sideInset(width, safeLeft, safeRight)
    readonly property real bottomInset: SubtitleKit.bottomInset(height, safeBottom, lift, liftPx)
    property real shownBottomInset: bottomInset
    Behavior on shownBottomInset {
        enabled: !Motion.calm
        NumberAnimation { duration: 140; easing.type: Easing.OutCubic }
    }
    enabled: false
    Accessible.ignored: true

    Media3SubtitleBlock {
        id: block
        objectName: "media3-subtitle-block"
        cue: subsLayer.cue
        fontPx: SubtitleKit.fontPx(subsLayer.styleSize, subsLayer.height)
        textColor: subsLayer.styleColor
        box: subsLayer.styleBox
        maxWidth: Math.min(SubtitleKit.maxWidth(subsLayer.width), Math.max(0, subsLayer.width - 2 * subsLayer.sideInset))
        x: subsLayer.sideInset + (subsLayer.width - 2 * subsLayer.sideInset - width) / 2
        y: subsLayer.height - subsLayer.shownBottomInset - height
        layer.enabled: true
    }
}
