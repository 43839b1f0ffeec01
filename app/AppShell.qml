import QtQuick
import Olvo

// The window's content: the root navigator's routes (the splash first, then
// home) with the notices on top.
Item {
    id: shell
    required property QtObject app
    anchors.fill: parent

    NavigatorStack {
        anchors.fill: parent
        navigator: shell.app.navigator
        focus: true
    }
    OlvoSnackHost { }
}
