import QtQuick
import Olvo

// The connection check's view: header (back chip, title, hint), the
// checklist of the seven steps, and the result column (verdict card with
// its progress segments or action, the report code, the run button). The
// controller runs the check and names the focused zone; this only lays out.
FocusScope {
    id: root
    focus: true
    property ConnectionCheckScreen screen: null

    PlaylistsBackdrop { anchors.fill: parent }
    TvRouteBackHandler { }

    Loader {
        anchors.fill: parent
        active: root.screen !== null
        focus: true
        sourceComponent: pageComponent
    }

    Component {
        id: pageComponent
        FocusScope {
            id: page
            focus: true
            readonly property ConnectionCheckScreen s: root.screen
            readonly property bool wide: page.width >= 900 && page.width / Math.max(1, page.height) >= 1.3
            readonly property real contentWidth: wide ? page.width * 0.9 : Math.min(720, page.width - 32)
            LayoutMirroring.enabled: L10n.rightToLeft
            LayoutMirroring.childrenInherit: true

            Keys.onPressed: (e) => { e.accepted = page.s.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
            function focusZone() {
                if (page.s.focusZone === ConnectionCheckScreen.Back)
                    backChip.forceActiveFocus()
                else
                    runButton.forceActiveFocus()
            }
            Connections {
                target: page.s
                function onFocusZoneChanged() { page.focusZone() }
            }
            Component.onCompleted: {
                page.focusZone()
                // The first run starts once the first frame is drawn.
                Qt.callLater(page.s.firstFrame)
            }

            Flickable {
                anchors.fill: parent
                contentHeight: column.implicitHeight + 48
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: column
                    width: page.contentWidth
                    x: (page.width - width) / 2
                    y: 24
                    spacing: 20

                    Row {
                        width: column.width
                        spacing: 14
                        OlvoBackChip {
                            id: backChip
                            objectName: "conn-back"
                            hasTap: true
                            semanticLabel: L10n.s.text("settingsBack")
                            onTapped: page.s.back()
                            onActiveFocusChanged: if (activeFocus) page.s.setFocusZone(ConnectionCheckScreen.Back)
                        }
                        Column {
                            width: column.width - backChip.width - 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Text {
                                objectName: "conn-title"
                                width: parent.width
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textFormat: Text.PlainText
                                text: L10n.s.text("connCheckTitle")
                                color: Theme.text
                                font: Theme.title
                            }
                            Text {
                                objectName: "conn-hint"
                                width: parent.width
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: L10n.s.text("connCheckHint")
                                color: Theme.secondaryText
                                font: Theme.body
                            }
                        }
                    }

                    Flow {
                        width: column.width
                        spacing: 20
                        // Checklist.
                        Rectangle {
                            id: checklist
                            width: page.wide ? (column.width - 20) * 11 / 20 : column.width
                            height: steps.implicitHeight + 16
                            radius: 18
                            color: Theme.alpha(Theme.text, 0.04)
                            border.width: 1
                            border.color: Theme.alpha(Theme.text, 0.08)
                            Column {
                                id: steps
                                x: 16
                                y: 8
                                width: checklist.width - 32
                                Repeater {
                                    model: page.s.rows
                                    Item {
                                        id: stepRow
                                        required property var modelData
                                        required property int index
                                        objectName: modelData.key
                                        width: steps.width
                                        height: 52
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: modelData.spoken
                                        Rectangle {
                                            visible: stepRow.index > 0
                                            width: parent.width
                                            height: 1
                                            color: Theme.alpha(Theme.text, 0.06)
                                        }
                                        Row {
                                            anchors.verticalCenter: parent.verticalCenter
                                            anchors.left: parent.left
                                            spacing: 12
                                            Item {
                                                width: 24
                                                height: 24
                                                anchors.verticalCenter: parent.verticalCenter
                                                OlvoIcon {
                                                    anchors.centerIn: parent
                                                    icon: stepRow.modelData.icon
                                                    color: stepRow.modelData.color
                                                    size: 20
                                                }
                                            }
                                            Text {
                                                width: stepRow.width * 0.58 - 36
                                                anchors.verticalCenter: parent.verticalCenter
                                                horizontalAlignment: Text.AlignLeft
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                                textFormat: Text.PlainText
                                                text: stepRow.modelData.title
                                                color: stepRow.modelData.titleColor
                                                font: Theme.label
                                            }
                                        }
                                        Text {
                                            objectName: stepRow.modelData.key + "-detail"
                                            anchors.right: parent.right
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: Math.min(implicitWidth, stepRow.width * 0.42)
                                            horizontalAlignment: Text.AlignRight
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            textFormat: Text.PlainText
                                            text: stepRow.modelData.detail
                                            color: stepRow.modelData.detailColor
                                            font: Theme.caption
                                        }
                                    }
                                }
                            }
                        }
                        // Result column.
                        Column {
                            width: page.wide ? (column.width - 20) * 9 / 20 : column.width
                            spacing: 16
                            Rectangle {
                                id: card
                                objectName: "conn-verdict"
                                width: parent.width
                                height: cardBody.implicitHeight + 36
                                radius: 18
                                color: Theme.alpha(page.s.verdictTone, 0.10)
                                border.width: 1
                                border.color: Theme.alpha(page.s.verdictTone, 0.55)
                                Accessible.role: Accessible.AlertMessage
                                Accessible.name: page.s.verdictTitle + ". " + page.s.verdictAction
                                Column {
                                    id: cardBody
                                    x: 18
                                    y: 18
                                    width: card.width - 36
                                    spacing: 12
                                    Row {
                                        width: parent.width
                                        spacing: 10
                                        // The verdict's sign drawn as the app's icon;
                                        // a word ("DNS", "?") printed.
                                        OlvoSymbol {
                                            width: 30
                                            height: 30
                                            icon: page.s.verdictIcon
                                            color: page.s.verdictTone
                                            size: 24
                                            font.pixelSize: page.s.verdictIcon.length > 1 ? 13 : 22
                                            font.weight: Font.Bold
                                        }
                                        Text {
                                            objectName: "conn-verdict-title"
                                            width: parent.width - 40
                                            wrapMode: Text.Wrap
                                            maximumLineCount: 3
                                            textFormat: Text.PlainText
                                            text: page.s.verdictTitle
                                            color: Theme.text
                                            font.family: Theme.title.family
                                            font.pixelSize: Theme.title.pixelSize
                                            font.weight: Font.Bold
                                        }
                                    }
                                    Row {
                                        objectName: "conn-progress"
                                        visible: !page.s.hasReport && !page.s.runFailed
                                        width: parent.width
                                        spacing: 4
                                        Repeater {
                                            model: page.s.segments
                                            Rectangle {
                                                required property var modelData
                                                width: (cardBody.width - 24) / 7
                                                height: 6
                                                radius: 3
                                                color: modelData
                                            }
                                        }
                                    }
                                    Text {
                                        objectName: "conn-action"
                                        visible: text !== ""
                                        width: parent.width
                                        wrapMode: Text.Wrap
                                        textFormat: Text.PlainText
                                        text: page.s.verdictAction
                                        color: Theme.secondaryText
                                        font: Theme.body
                                    }
                                }
                            }
                            Column {
                                visible: page.s.hasReport
                                width: parent.width
                                spacing: 4
                                Accessible.role: Accessible.StaticText
                                Accessible.name: L10n.s.text("connReportCode") + ": " + page.s.code
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignLeft
                                    textFormat: Text.PlainText
                                    text: L10n.s.text("connReportCode")
                                    color: Theme.mutedText
                                    font: Theme.caption
                                }
                                Text {
                                    objectName: "conn-code"
                                    width: parent.width
                                    LayoutMirroring.enabled: false
                                    horizontalAlignment: Text.AlignLeft
                                    wrapMode: Text.NoWrap
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 9
                                    textFormat: Text.PlainText
                                    text: page.s.code
                                    color: Theme.text
                                    font.family: Theme.mono.family
                                    font.pixelSize: Theme.label.pixelSize
                                    font.weight: Font.DemiBold
                                    font.letterSpacing: 0.6
                                }
                            }
                            GlowFocusCard {
                                id: runButton
                                objectName: "conn-run"
                                anchors.left: parent.left
                                width: Math.min(parent.width, 280)
                                height: 52
                                borderRadius: 26
                                accent: Theme.brandAccent
                                RepeatInertFocus.enabled: true
                                Accessible.role: Accessible.Button
                                Accessible.name: page.s.runLabel
                                Accessible.onPressAction: if (!page.s.running) page.s.start()
                                onTapped: if (!page.s.running) page.s.start()
                                onFocusedChanged: if (focused) page.s.setFocusZone(ConnectionCheckScreen.Run)
                                Row {
                                    anchors.centerIn: parent
                                    spacing: 8
                                    OlvoIcon {
                                        objectName: "conn-run-icon"
                                        visible: !page.s.running
                                        anchors.verticalCenter: parent.verticalCenter
                                        icon: "refresh"
                                        color: Theme.brandAccent
                                        size: Theme.label.pixelSize
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        textFormat: Text.PlainText
                                        text: (page.s.running ? "\u2026  " : "") + page.s.runLabel
                                        color: page.s.running ? Theme.mutedText : Theme.brandAccent
                                        font: Theme.label
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
