import QtQuick
// Only for the module's plugin: its resources hold the shader used here.
import Qt5Compat.GraphicalEffects as Effects
import Olvo

// The one cached network image of the app: a logo or poster through the
// image caches (picked by the item type), decoded off the UI thread at the
// decode size. The placeholder shows while it loads, when it fails and when
// there is no URL; `fallback` children show on failure instead.
//
// Posters: decodeWidth = ImageSources.posterMemWidth(), headers from the
// item's poster art. Logos: decodeWidth and decodeHeight both
// ImageSources.logoMemPx(), the box the logo warm-up decodes them in.
Item {
    id: root
    property string url
    property string type            // "live", "radio", "movie", "series", ...
    property var headers: ({})
    property int decodeWidth: 0     // 0: not bounded
    property int decodeHeight: 0
    property int fillMode: Image.PreserveAspectCrop
    property bool smooth: true
    property int fadeInMs: 0
    property color placeholderColor: "transparent"
    property real radius: 0
    default property alias fallback: fallbackLayer.data

    readonly property bool ready: picture.status === Image.Ready
    readonly property bool failed: root.url.length > 0 && picture.status === Image.Error
    readonly property int status: picture.status

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.placeholderColor
        visible: !root.ready
    }
    Image {
        id: picture
        objectName: "cachedImagePicture"
        anchors.fill: parent
        asynchronous: true
        cache: true
        source: ImageSources.source(root.url, root.type, root.headers)
        sourceSize.width: root.decodeWidth
        sourceSize.height: root.decodeHeight
        fillMode: root.fillMode
        smooth: root.smooth
        // Rounded like its placeholder and its tile: square corners would
        // stick out of a rounded tile and of its focus ring. (The software
        // renderer draws no shader: it keeps the square picture.)
        layer.enabled: root.radius > 0 && root.ready && GraphicsInfo.api !== GraphicsInfo.Software
        layer.smooth: true
        layer.effect: ShaderEffect {
            // The shader's inputs, by name; `source` is the layer.
            property variant maskSource: ShaderEffectSource {
                sourceItem: Rectangle {
                    width: picture.width
                    height: picture.height
                    radius: root.radius
                    antialiasing: true
                }
                smooth: true
            }
            fragmentShader: "qrc:/qt-project.org/imports/Qt5Compat/GraphicalEffects/shaders_ng/opacitymask.frag.qsb"
        }
        opacity: root.ready ? 1 : 0
        Behavior on opacity {
            enabled: root.fadeInMs > 0
            NumberAnimation { duration: root.fadeInMs }
        }
    }
    Item {
        id: fallbackLayer
        anchors.fill: parent
        visible: root.failed || root.url.length === 0
    }
}
