import QtQuick
import Olvo

// One live channel: logo (or initial), the title, the category and the
// programme hint, and a quality badge; `trailing` (the heart) sits after
// the tap target. Touching down starts resolving the stream's host.
Item {
    id: row
    property string title: ""
    property string rawName: ""
    property string category: ""
    property bool showCategory: false
    property string hint: ""
    property string picture: ""
    property string streamUrl: ""
    property bool card: false
    property int navZone: 2
    property alias tapTarget: tap
    default property alias trailing: trailingBox.data
    signal tapped()
    signal longPressed()

    height: 72

    PhoneViewRules { id: rules }

    Rectangle {
        anchors.fill: parent
        visible: row.card
        radius: 16
        color: Theme.alpha("white", 0.05)
        border.width: 1
        border.color: Theme.alpha("white", 0.07)
    }
    PhoneTap {
        id: tap
        objectName: "phone.liveRow"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: trailingBox.left
        radius: row.card ? 16 : 14
        navZone: row.navZone
        label: row.title
        onTapped: row.tapped()
        onLongPressed: row.longPressed()
        onTapDown: rules.prewarm(row.streamUrl)
        Rectangle {
            anchors.fill: parent
            radius: tap.radius
            color: Theme.alpha("white", 0.07)
            visible: tap.focused
        }
        // Anchored, not placed by x: the logo leads from the start edge in
        // either direction, and the text column beside it keeps its width.
        // Through the logo cache, decoded at the logo size.
        PhoneLogo {
            id: logo
            objectName: "phone.liveRow.logo"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            size: row.card ? 52 : 48
            logoUrl: row.picture
            name: row.rawName
        }
        Column {
            anchors.left: logo.right
            anchors.leftMargin: 12
            anchors.right: badge.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "phone.liveRow.title"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.body.family
                font.weight: Font.DemiBold
                font.pixelSize: 14
            }
            Text {
                objectName: "phone.liveRow.category"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                visible: row.showCategory && row.category.trim() !== ""
                text: row.category.trim()
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.secondaryText
                font.family: Theme.caption.family
                font.pixelSize: 11
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                visible: row.hint.trim() !== ""
                text: row.hint.trim()
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.mutedText
                font.family: Theme.caption.family
                font.pixelSize: 11
            }
        }
        Rectangle {
            id: badge
            readonly property string label: rules.qualityLabel(row.rawName)
            anchors.right: parent.right
            anchors.rightMargin: visible ? 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            visible: label !== ""
            width: visible ? badgeText.implicitWidth + 10 : 0
            height: 18
            radius: 4
            color: Theme.alpha(Theme.brandAccent, 0.25)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: badge.label
                color: Theme.text
                font.family: Theme.caption.family
                font.weight: Font.Bold
                font.pixelSize: 10
            }
        }
    }
    Item {
        id: trailingBox
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: parent.height
    }
}
