import QtQuick

// The window's content: shows the screen that the root object names.
Item {
    id: shell
    required property QtObject app
    anchors.fill: parent

    Loader {
        anchors.fill: parent
        source: shell.app.screen === "home" ? "screens/HomeScreen.qml" : "screens/SplashScreen.qml"
    }
}
