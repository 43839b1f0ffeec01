import QtQuick
import Olvo

// The home's notice banners, stacked in their order: connecting, provider
// expired, error (with Retry) and the empty hint. Shared by every layout.
Column {
    id: col
    property QtObject home: null
    property real scale_: 1
    property bool narrow: false
    readonly property bool anyShown: home !== null && (home.bannerConnecting || home.bannerExpired || home.bannerError || home.bannerEmpty)
    spacing: 8
    visible: anyShown

    component Banner: Rectangle {
        id: banner
        property string symbol: ""
        property string message: ""
        property string detail: ""
        property color tone: Theme.brandAccent
        width: col.width
        height: content.implicitHeight + 20
        radius: 12
        color: HomeV2Colors.tint(Theme.brandSurface, tone, 0.12)
        border.width: 1
        border.color: HomeV2Colors.alpha(tone, 0.45)
        default property alias extra: tail.data
        Row {
            id: content
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 14
            spacing: 10
            OlvoIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: banner.symbol
                color: banner.tone
                size: 18
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: col.width - 28 - 28 - tail.width - 20
                Text {
                    width: parent.width
                    text: banner.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.family: "Inter"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Text {
                    visible: banner.detail !== ""
                    width: parent.width
                    text: banner.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.secondaryText
                    font.family: "Inter"
                    font.pixelSize: 13
                }
            }
            Item {
                id: tail
                anchors.verticalCenter: parent.verticalCenter
                width: childrenRect.width
                height: childrenRect.height
            }
        }
    }

    Banner {
        objectName: "homeBanner.connecting"
        visible: col.home !== null && col.home.bannerConnecting
        symbol: "\u231B"
        message: col.home ? col.home.connectingText : ""
    }
    Banner {
        objectName: "homeBanner.expired"
        visible: col.home !== null && col.home.bannerExpired
        tone: HomeV2Colors.red
        symbol: "\u26A0"
        message: L10n.s.text("providerExpiredHint")
    }
    Banner {
        objectName: "homeBanner.error"
        visible: col.home !== null && col.home.bannerError
        tone: HomeV2Colors.amber
        symbol: "\u26A0"
        message: col.home ? col.home.errorMessage : ""
        Rectangle {
            objectName: "homeBanner.retry"
            width: retryText.implicitWidth + 24
            height: 30
            radius: 15
            color: HomeV2Colors.alpha(Theme.brandAccent, 0.2)
            border.color: Theme.brandAccent
            Text {
                id: retryText
                anchors.centerIn: parent
                text: L10n.s.text("retry")
                textFormat: Text.PlainText
                color: Theme.text
                font.family: "Inter"
                font.pixelSize: 13
                font.weight: Font.Bold
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (col.home) col.home.retry()
            }
        }
    }
    Banner {
        objectName: "homeBanner.empty"
        visible: col.home !== null && col.home.bannerEmpty
        symbol: "\u21BB"
        message: L10n.s.text("emptyRefreshTitle")
        detail: L10n.s.text("emptyRefreshHint")
    }
}
