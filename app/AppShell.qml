import QtQuick
import Olvo

// The window's content: shows the screen that the root object names, and
// builds it again when the root's generation moves (language or branding).
Item {
    id: shell
    required property QtObject app
    anchors.fill: parent
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    Loader {
        id: screenLoader
        anchors.fill: parent
        property int generation: shell.app.generation
        onGenerationChanged: { active = false; active = true }
        source: shell.app.screen === "home" ? "screens/HomeScreen.qml" : "screens/SplashScreen.qml"
        onLoaded: if (item && item.hasOwnProperty("provider")) item.provider = shell.app.provider
    }
}
