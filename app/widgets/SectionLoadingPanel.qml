import QtQuick
import Olvo

// A section's full-screen loading panel: a header with back button and
// title, then the progress body, or the failure view with Retry. It handles
// no keys itself; the screen around it does its back handling.
FocusScope {
    id: panel
    property string title: ""
    property string stage: "checking"
    property double received: 0
    property double total: -1
    property double fraction: -1
    property bool failed: false
    property bool hasRetry: false
    readonly property alias controller: ctl
    signal backRequested()
    signal retryRequested()

    SectionLoadingPanelController {
        id: ctl
        failed: panel.failed
        hasRetry: panel.hasRetry
        onFocusRetryRequested: retryButton.focus = true
    }
    // The first focus: Retry when shown failed with it, else the back button.
    Component.onCompleted: {
        if (failed && hasRetry)
            retryButton.focus = true
        else
            backButton.focus = true
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    Row {
        id: header
        x: 24
        y: 20
        spacing: 14
        width: parent.width - 48
        GlowFocusCard {
            id: backButton
            objectName: "panel-back"
            width: 44
            height: 44
            borderRadius: 22
            KeyNavigation.down: retryButton.visible ? retryButton : null
            onTapped: panel.backRequested()
            OlvoIcon {
                anchors.centerIn: parent
                icon: "back"
                color: Theme.softText
                size: 22
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: header.width - backButton.width - header.spacing
            horizontalAlignment: Text.AlignLeft // from the reading side
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            color: Theme.text
            font: Theme.title
            text: panel.title
        }
    }

    Item {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Loader {
            anchors.centerIn: parent
            width: Math.min(560, parent.width - 48)
            active: !panel.failed
            sourceComponent: SectionLoadingBody {
                stage: panel.stage
                received: panel.received
                total: panel.total
                fraction: panel.fraction
                title: panel.title
                steps: ctl.steps
            }
        }
        Column {
            anchors.centerIn: parent
            width: Math.min(560, parent.width - 48)
            spacing: 18
            visible: panel.failed
            OlvoIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: "cloud"
                color: Theme.mutedText
                size: 48
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.text
                font: Theme.body
                text: ctl.failureText
            }
            GlowFocusCard {
                id: retryButton
                objectName: "panel-retry"
                visible: panel.failed && panel.hasRetry
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.max(120, retryLabel.implicitWidth + 40)
                height: 44
                KeyNavigation.up: backButton
                onTapped: panel.retryRequested()
                Text {
                    id: retryLabel
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    color: Theme.text
                    font: Theme.label
                    text: L10n.s.text("retry")
                }
            }
        }
    }
}
