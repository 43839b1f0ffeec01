import QtQuick
import Olvo

// One master search result: poster, title, category and the go-to-category
// pill. Lays out what its controller gives; owns no state of its own.
Item {
    id: root
    required property MasterResultRowController row
    implicitHeight: 88

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.row.rowFocused ? Theme.raisedSurface : "transparent"
        border.width: root.row.rowFocused ? 2 : 0
        border.color: root.row.rowLooksActive ? Theme.accent : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.row.tap()
    }

    // The poster thumbnail: decoded at 96 px, no fade-in; the dark box
    // stands in while it loads, when it fails and when there is none.
    CachedImage {
        id: poster
        objectName: "resultPoster"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 46
        height: 64
        radius: 6
        clip: true
        url: root.row.posterUrl
        type: root.row.posterType
        headers: root.row.posterHeaders
        decodeWidth: 96
        fillMode: Image.PreserveAspectCrop
        placeholderColor: Theme.surface
    }

    Column {
        anchors.left: poster.right
        anchors.leftMargin: 12
        anchors.right: pill.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        // Both lines start beside the poster in either direction (an
        // alignment left unset would follow the title's own direction).
        Text {
            objectName: "resultTitle"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: root.row.title
            textFormat: Text.PlainText
            color: root.row.rowFocused ? "white" : Theme.text
            font.bold: root.row.rowFocused
            font.pixelSize: 16
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
        Text {
            objectName: "resultCategory"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: root.row.categoryText
            textFormat: Text.PlainText
            color: Theme.secondaryText
            font.pixelSize: 13
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    OlvoFocusable {
        id: pill
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: pillText.implicitWidth + 28
        height: 36
        radius: 18
        focused: root.row.actionFocused
        tappable: true
        onTapped: root.row.tapGoToCategory()
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: Theme.surface
        }
        Text {
            id: pillText
            anchors.centerIn: parent
            text: root.row.goToCategoryText
            textFormat: Text.PlainText
            color: root.row.actionFocused ? Theme.accent : Theme.text
            font.pixelSize: 13
        }
    }
}
