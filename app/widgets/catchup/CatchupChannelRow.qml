import QtQuick
import Olvo

// One channel of the catch-up list: logo, name, the category in search
// results and the archive badge ("7d").
Item {
    id: row
    property string title: ""
    property string badge: ""
    property string logoUrl: ""
    property string categoryLine: ""
    property bool focused: false
    property bool selected: false
    signal tapped()

    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.selected: row.selected

    Rectangle {
        anchors { fill: parent; bottomMargin: 4 }
        radius: 10
        color: row.focused || row.selected ? Theme.alpha(Theme.accent, 0.12) : "transparent"
        border.width: row.focused ? 2 : 0
        border.color: Theme.accent
    }
    BrowserLogo {
        id: logo
        size: 36
        picture: row.logoUrl
        letter: row.title.length > 0 ? row.title.charAt(0).toUpperCase() : "?"
        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter; verticalCenterOffset: -2 }
    }
    Column {
        anchors {
            left: logo.right; leftMargin: 10
            right: badgeText.visible ? badgeText.left : parent.right; rightMargin: badgeText.visible ? 6 : 10
            verticalCenter: parent.verticalCenter; verticalCenterOffset: -2
        }
        Text {
            width: parent.width
            text: row.title
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: row.focused || row.selected ? Theme.text : Theme.secondaryText
            font.pixelSize: Theme.label.pixelSize
            font.weight: Font.DemiBold
        }
        Text {
            visible: row.categoryLine.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: row.categoryLine
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.mutedText
            font.pixelSize: Theme.caption.pixelSize
        }
    }
    Text {
        id: badgeText
        visible: row.badge.length > 0
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter; verticalCenterOffset: -2 }
        text: row.badge
        textFormat: Text.PlainText
        color: Theme.mutedText
        font.pixelSize: Theme.caption.pixelSize
    }
    TapHandler { onTapped: row.tapped() }
}
