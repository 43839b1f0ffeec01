import QtQuick
import Olvo

// A round control of the native players: an icon, and while focused its
// text beside it. The primary (play) button is larger and filled with the
// accent. A tap calls `tapped`.
Item {
    id: button
    property var metrics: PlayerKit.metricsFor(1920)
    property string icon: ""
    property string accessibleLabel: ""
    property string label: ""
    property bool focused: false
    property bool primary: false
    property color accent: Theme.brandAccent
    signal tapped()

    readonly property real size: primary ? metrics.primarySize : metrics.buttonSize
    readonly property bool showLabel: focused && label !== ""
    readonly property real glyphSize: showLabel || !primary ? metrics.iconSize : metrics.primaryIconSize
    width: showLabel ? Math.max(size, labelRow.implicitWidth + 24) : size
    height: size

    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel
    Accessible.focusable: true
    Accessible.focused: focused
    Accessible.onPressAction: button.tapped()

    OlvoFocusFrame {
        anchors.fill: parent
        focused: button.focused
        radius: button.size / 2
        ringWidth: 2
        color: button.primary ? Theme.text : button.accent
        focusScale: button.primary ? 1.08 : 1.06
        glow: false
        Rectangle {
            anchors.fill: parent
            radius: button.size / 2
            color: button.primary ? button.accent
                 : button.focused ? Theme.raisedSurface : Theme.alpha(Theme.surface, 0.55)
            gradient: button.focused && !button.primary ? focusedFill : null
            Gradient {
                id: focusedFill
                GradientStop { position: 0; color: Theme.raisedSurface }
                GradientStop { position: 1; color: Theme.surface }
            }
        }
        Row {
            id: labelRow
            anchors.centerIn: parent
            spacing: 6
            OlvoSymbol {
                anchors.verticalCenter: parent.verticalCenter
                icon: button.icon
                color: button.primary ? Theme.on(button.accent) : button.focused ? Theme.readable(button.accent, Theme.raisedSurface) : Theme.softText
                // A word ("−30", "CC"; a drawn icon takes `size`) keeps
                // inside the round button.
                font.pixelSize: Math.round(button.glyphSize * 0.72)
                size: button.glyphSize
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.showLabel
                width: Math.min(implicitWidth, 200)
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: button.label
                color: button.primary ? Theme.on(button.accent) : Theme.readable(button.accent, Theme.raisedSurface)
                font.family: Theme.label.family
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
    }
    MouseArea { anchors.fill: parent; onClicked: button.tapped() }
}
