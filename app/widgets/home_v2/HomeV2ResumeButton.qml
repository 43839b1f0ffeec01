import QtQuick
import Olvo

// The hero's Resume button with the title's progress.
HomeV2Tap {
    id: button
    property real s: 1
    property string text: ""
    property color accent: Theme.brandAccent
    // -1: none.
    property real progress: -1
    property bool expand: false
    property real minHeight: 0
    node: 40
    label: text
    implicitWidth: Math.max(273 * s, row.implicitWidth + 30 * s + (expand ? 30 : 56) * s)
    height: minHeight > 0 ? minHeight : 80 * s

    HomeV2Shadows {
        anchors.fill: parent
        radius: 14 * button.s
        shadows: button.focused ? HomeV2Paint.focusShadow(button.accent, button.s) : []
    }
    Rectangle {
        anchors.fill: parent
        radius: 14 * button.s
        gradient: Gradient {
            GradientStop { position: 0; color: HomeV2Colors.warm(button.accent, 0.33, button.focused ? 0.15 : 0.12, 0.95) }
            GradientStop { position: 1; color: HomeV2Colors.warm(button.accent, 0.45, button.focused ? 0.22 : 0.17, 0.95) }
        }
    }
    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: button.expand ? (parent.width - implicitWidth) / 2 : 30 * button.s
        spacing: 24 * button.s
        OlvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: "\u25B6"
            color: "white"
            size: Math.max(54 * button.s, 26) * 0.6
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            color: "white"
            font.family: "Inter"
            font.weight: Font.DemiBold
            font.pixelSize: Math.max(22 * button.s, 11)
            lineHeight: 1.2
            wrapMode: Text.NoWrap
        }
    }
    HomeV2ProgressBar {
        objectName: "homeV2.resumeProgress"
        visible: button.progress > 0
        fraction: Math.max(0, Math.min(1, button.progress))
        barColor: button.accent
        x: 24 * button.s
        width: parent.width - 48 * button.s
        height: Math.max(4 * button.s, 3)
        y: parent.height - 11 * button.s - height
    }
    Rectangle {
        objectName: "homeV2.resumeBorder"
        anchors.fill: parent
        radius: 14 * button.s
        color: "transparent"
        // At rest the outline of the other buttons: a border in the accent
        // would read as a second focus beside the focused control.
        border.width: button.focused ? Math.max(2.3 * button.s, 2) : 1.5 * button.s
        border.color: button.focused ? HomeV2Colors.ring(button.accent) : HomeV2Colors.alpha("white", 0.14)
        Behavior on border.color { ColorAnimation { duration: HomeV2Paint.focusDuration } }
    }
}
