import QtQuick
import Olvo

// The provider-account pill: a dot and the label in the kind's colour.
Item {
    id: root
    property int kind: 0
    property string label: ""
    readonly property color c: StatusPlacement.kindColor(kind)
    readonly property bool shown: kind === 1 || kind === 2 || kind === 3

    visible: shown
    implicitWidth: shown ? pill.width + 8 : 0
    implicitHeight: shown ? pill.height : 0
    LayoutMirroring.childrenInherit: true

    Rectangle {
        id: pill
        height: 28
        width: row.implicitWidth + 20
        radius: height / 2
        color: Theme.alpha(root.c, 0.10)
        border.width: 1
        border.color: Theme.alpha(root.c, 0.28)
        Row {
            id: row
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Rectangle { width: 6; height: 6; radius: 3; color: root.c; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: root.label
                textFormat: Text.PlainText
                color: root.c
                font.family: "Inter"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                lineHeight: 1.2
                maximumLineCount: 1
                elide: Text.ElideRight
                width: Math.min(implicitWidth, 220)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
