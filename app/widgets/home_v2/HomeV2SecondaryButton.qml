import QtQuick
import Olvo

// The guide and catch-up button of the hero actions.
HomeV2Tap {
    id: button
    property real s: 1
    property string icon: ""
    property string text: ""
    property color accent: Theme.brandAccent
    property real fixedHeight: 0
    property bool expand: false
    label: text

    readonly property real padH: expand ? 14 * s : 26 * s
    height: fixedHeight > 0 ? fixedHeight : 64 * s
    implicitWidth: row.implicitWidth + 2 * padH

    HomeV2Shadows {
        anchors.fill: parent
        radius: 14 * button.s
        shadows: button.focused ? HomeV2Paint.focusShadow(button.accent, button.s) : []
    }
    Rectangle {
        anchors.fill: parent
        radius: 14 * button.s
        color: button.focused ? HomeV2Colors.warm(button.accent, 0.4, 0.19, 0.95) : HomeV2Colors.alpha("white", 0.07)
        Behavior on color { ColorAnimation { duration: HomeV2Paint.focusDuration } }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 12 * button.s
        scale: button.expand && implicitWidth > button.width - 2 * button.padH ? (button.width - 2 * button.padH) / implicitWidth : 1
        OlvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: button.icon
            color: button.focused ? HomeV2Colors.peach(button.accent) : "white"
            size: Math.max(30 * button.s, 18)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            color: "white"
            font.family: "Inter"
            font.weight: Font.DemiBold
            font.pixelSize: Math.max(20 * button.s, 11)
            lineHeight: 1.2
            wrapMode: Text.NoWrap
        }
    }
    // The border is drawn over the content.
    Rectangle {
        anchors.fill: parent
        radius: 14 * button.s
        color: "transparent"
        border.width: button.focused ? Math.max(2.3 * button.s, 2) : 1.2 * button.s
        border.color: button.focused ? HomeV2Colors.ring(button.accent) : HomeV2Colors.alpha("white", 0.14)
    }
}
