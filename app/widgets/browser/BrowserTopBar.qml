import QtQuick
import Olvo

// The browser's top bar, 48 px high: the back chip, the application icon,
// the store name, the section chip, the zone hint and the header's status
// cluster at the end (the clock, and the provider status chip on windows
// at least 600 wide).
Item {
    id: bar
    // 0 categories, 1 items, 2 preview, 3 the top bar itself.
    property int zone: 0
    property string sectionTitleKey: "liveTv"
    property real windowWidth: width
    // The account the status chip follows (the app state in the app).
    property var statusSource: typeof appProvider !== "undefined" ? appProvider : null
    signal backTapped()

    objectName: "browserTopBar"
    height: 48
    implicitHeight: 48

    ConnectedStatusChip {
        id: status
        source: bar.statusSource
    }

    Row {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        OlvoBackChip {
            objectName: "browserTopBar.back"
            anchors.verticalCenter: parent.verticalCenter
            size: 36
            hasTap: true
            highlighted: bar.zone === 3
            semanticLabel: L10n.s.text("settingsBack")
            Accessible.role: Accessible.Button
            Accessible.name: L10n.s.text("settingsBack")
            onTapped: bar.backTapped()
        }

        // The application icon; a plain accent square when it cannot load.
        Item {
            objectName: "browserTopBar.icon"
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: Theme.brandAccent
                visible: icon.status !== Image.Ready
            }
            Image {
                id: icon
                anchors.fill: parent
                source: "qrc:/Olvo/assets/icon/app_icon.png"
                sourceSize.width: 56
                sourceSize.height: 56
                fillMode: Image.PreserveAspectFit
                smooth: true
                asynchronous: false
            }
        }

        Text {
            objectName: "browserTopBar.storeName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, bar.width - 16 - 36 - 28 - 36 - chips.width - trailing.width - 40))
            textFormat: Text.PlainText
            text: Brand.storeName
            color: Theme.text
            font: Theme.headline
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Row {
            id: chips
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            // The section.
            Rectangle {
                objectName: "browserTopBar.section"
                height: 28
                width: sectionText.implicitWidth + 24
                radius: 14
                color: Theme.alpha(Theme.brandAccent, 0.16)
                border.width: 1
                border.color: Theme.alpha(Theme.brandAccent, 0.40)
                Text {
                    id: sectionText
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: L10n.s.text(bar.sectionTitleKey)
                    color: Theme.text
                    font: Theme.label
                }
            }

            // The zone hint: one chip per zone, cross-faded; none on the top bar.
            Item {
                objectName: "browserTopBar.zoneHint"
                height: 28
                clip: true
                width: {
                    if (bar.zone < 0 || bar.zone > 2 || hints.count < 3)
                        return 0
                    const chip = hints.itemAt(bar.zone)
                    return chip ? chip.width : 0
                }
                Repeater {
                    id: hints
                    model: [["categories", "menu"], ["channels", "tile"], ["preview", "play"]]
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        height: 28
                        width: hintRow.implicitWidth + 20
                        radius: 14
                        color: Theme.alpha(Theme.text, 0.06)
                        border.width: 1
                        border.color: Theme.alpha(Theme.text, 0.12)
                        opacity: bar.zone === index ? 1 : 0
                        visible: opacity > 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        Row {
                            id: hintRow
                            anchors.centerIn: parent
                            spacing: 6
                            OlvoIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                icon: modelData[1]
                                color: Theme.secondaryText
                                size: Theme.label.pixelSize
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: L10n.s.text(modelData[0])
                                color: Theme.secondaryText
                                font: Theme.label
                            }
                        }
                    }
                }
            }
        }
    }

    // The header's status cluster at the end: the clock from 520 px, and
    // the status chip before it on windows at least 600 wide.
    AppStatusCluster {
        id: trailing
        objectName: "browserTopBar.status"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        windowWidth: bar.windowWidth
        showStatus: StatusPlacement.tvBrowserShowsStatus(bar.windowWidth)
        kind: status.kind
        label: status.label
    }
}
