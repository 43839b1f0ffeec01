import QtQuick
import Olvo

// One native session's picture in its area: the session's texture scaled
// by the fit, centred and clipped, on black, with a black cover while the
// picture is hidden or there is none. On this platform the picture always
// comes as a texture (no embedded surface view); `pictureSource` is where
// the native side publishes it for the texture id.
Item {
    id: view
    objectName: "media3-video-view"
    property var textureId: undefined
    property size videoSize: Qt.size(0, 0)
    // "contain", "cover" or "fill" (the resolved fit of the user's mode).
    property string fit: "contain"
    property bool hidePicture: false
    property bool textureOnly: false
    property var useSurface: undefined
    property url pictureSource: ""

    readonly property bool sizeValid: videoSize.width > 0 && videoSize.height > 0
                                      && isFinite(videoSize.width) && isFinite(videoSize.height)
    readonly property bool hasTexture: textureId !== undefined && textureId !== null
    // The embedded surface view exists on Android only; elsewhere the
    // surface path (when forced) has nothing to embed and stays black.
    readonly property bool surfacePath: !textureOnly && hasTexture && sizeValid
                                        && (useSurface !== undefined ? useSurface === true : PlayerKit.useSurfaceView())
    readonly property bool hasPicture: hasTexture && sizeValid && !surfacePath && pictureSource.toString() !== ""
    clip: true

    Rectangle { anchors.fill: parent; color: Theme.scrim }
    Image {
        id: picture
        objectName: "media3-video-picture"
        anchors.fill: parent
        visible: view.hasPicture
        source: view.hasPicture ? view.pictureSource : ""
        sourceSize: view.sizeValid ? Qt.size(view.videoSize.width, view.videoSize.height) : undefined
        fillMode: view.fit === "cover" ? Image.PreserveAspectCrop
                : view.fit === "fill" ? Image.Stretch : Image.PreserveAspectFit
        cache: false
        smooth: true
    }
    Rectangle {
        objectName: "media3-video-cover"
        anchors.fill: parent
        visible: view.hidePicture || !view.hasPicture || picture.status !== Image.Ready
        color: Theme.scrim
    }
}
