import QtQuick
import Olvo

// The round back button of screen headers.
Rectangle {
    id: chip
    property bool highlighted: false
    property real size: 44
    property bool hasTap: false
    property string semanticLabel: ""
    property real cornerRadius: -1
    property string icon: "back"
    signal tapped()

    OlvoBackChipController {
        id: ctl
        hasTap: chip.hasTap
        highlighted: chip.highlighted
        focused: chip.activeFocus
        onTapped: chip.tapped()
    }

    width: size
    height: size
    radius: cornerRadius < 0 ? size / 2 : cornerRadius
    color: ctl.fill
    border.width: ctl.borderWidth
    border.color: ctl.border
    activeFocusOnTab: hasTap

    Keys.onPressed: (e) => { e.accepted = ctl.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Keys.onReleased: (e) => { e.accepted = ctl.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }

    OlvoIcon {
        objectName: "backChip.icon"
        anchors.centerIn: parent
        icon: chip.icon
        color: Theme.softText
        size: chip.size / 2
    }
    MouseArea {
        anchors.fill: parent
        enabled: chip.hasTap
        onClicked: chip.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: semanticLabel
    Accessible.onPressAction: if (hasTap) tapped()
}
