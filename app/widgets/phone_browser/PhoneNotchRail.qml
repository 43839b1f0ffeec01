import QtQuick
import Olvo

// The section rail beside a display cut-out: live, movies, series and the
// library, two above the middle of the edge and two below it.
Rectangle {
    id: rail
    // 0 live, 1 movies, 2 series, 3 library.
    property int current: 0
    property bool onLeft: true
    property real verticalInset: 0
    property var labels: [L10n.s.text("liveTv"), L10n.s.text("movies"), L10n.s.text("series"), L10n.s.text("library")]
    readonly property var targets: ["live", "movies", "series", "library"]
    readonly property var icons: ["tv", "film", "play", "bookmark"]
    readonly property var centers: rules.railCenters(height, verticalInset)
    signal select(int target)

    width: 48
    color: Theme.background

    PhoneViewRules { id: rules }

    Rectangle {
        width: 1
        height: parent.height
        anchors.right: rail.onLeft ? parent.right : undefined
        anchors.left: rail.onLeft ? undefined : parent.left
        color: Theme.outline
    }
    Repeater {
        model: 4
        PhoneTap {
            id: button
            required property int index
            objectName: "phone.rail." + rail.targets[index]
            x: 0
            y: rail.centers[index] - 24
            width: rail.width
            height: 48
            radius: 24
            navZone: 3
            selected: rail.current === index
            label: rail.labels[index]
            onTapped: rail.select(index)
            Rectangle {
                anchors.centerIn: parent
                width: 40
                height: 40
                radius: 20
                color: button.selected ? HomeV2Colors.warm(Theme.brandAccent, 0.45, 0.17)
                     : button.focused ? Theme.alpha("white", 0.06) : "transparent"
                OlvoIcon {
                    anchors.centerIn: parent
                    icon: rail.icons[button.index]
                    color: button.selected ? Theme.brandAccent : Theme.mutedText
                    size: 18
                }
            }
        }
    }
}
