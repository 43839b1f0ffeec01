import QtQuick
import Olvo

// The quick-pair screen's view: show-code mode (the code boxes, the
// countdown, New code and Done), enter-code mode on a TV (the boxes beside
// or above the code keypad) and elsewhere (the code field and Connect).
// Back, Go Back and Escape that the focused control leaves go to the
// controller.
FocusScope {
    id: root
    focus: true
    property QuickPairController controller: null
    readonly property QuickPairController c: controller

    Keys.onPressed: (e) => { e.accepted = root.c !== null && root.c.keyPressed(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Keys.onReleased: (e) => { e.accepted = root.c !== null && root.c.keyReleased(e.key, e.nativeScanCode, e.isAutoRepeat) }
    Accessible.name: L10n.s.text("quickPairTitle")
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    component PageButton: GlowFocusCard {
        id: button
        property string label: ""
        property string glyph: ""
        property bool primary: false
        property bool enabledState: true
        width: Math.max(150, labelRow.implicitWidth + 40)
        height: 52
        borderRadius: 14
        opacity: enabledState ? 1 : 0.4
        accent: Theme.brandAccent
        background: primary ? Theme.alpha(Theme.brandAccent, 0.15) : Theme.raisedSurface
        RepeatInertFocus.enabled: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        Row {
            id: labelRow
            anchors.centerIn: parent
            spacing: 8
            Text {
                textFormat: Text.PlainText
                text: button.glyph
                color: button.primary ? Theme.brandAccent : Theme.text
                font: Theme.label
            }
            Text {
                textFormat: Text.PlainText
                text: button.label
                color: button.primary ? Theme.brandAccent : Theme.text
                font: Theme.label
            }
        }
    }

    component TitleRow: Row {
        spacing: 12
        OlvoIconBadge { size: 40; icon: "\u2601"; tone: "brand"; anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            maximumLineCount: 1
            text: L10n.s.text("quickPairTitle")
            color: Theme.text
            font: Theme.title
        }
    }

    component Boxes: Item {
        id: boxes
        property string code: ""
        property int current: -1
        property real shift: 0
        implicitWidth: 6 * 46 + 5 * 8
        implicitHeight: 58
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        Row {
            x: boxes.shift
            spacing: 8
            Repeater {
                model: 6
                Rectangle {
                    required property int index
                    objectName: "quickpair-box-" + index
                    width: 46
                    height: 58
                    radius: 10
                    color: Theme.surface
                    border.width: index === boxes.current ? 2.5 : 1
                    border.color: index === boxes.current ? Theme.brandAccent : Theme.outline
                    Text {
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: boxes.code.length > index ? boxes.code.charAt(index) : ""
                        color: Theme.text
                        font.family: Theme.mono.family
                        font.pixelSize: 28
                        font.bold: true
                    }
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: root.c !== null
        focus: true
        sourceComponent: pageComponent
    }

    Component {
        id: pageComponent
        FocusScope {
        id: page
        focus: true
            Component.onCompleted: Qt.callLater(function() { if (root.c) root.c.opened() })

            Connections {
                target: root.c
                function onFocusNewCode() { Qt.callLater(function() { newCodeButton.forceActiveFocus() }) }
                function onFocusCodeField() { Qt.callLater(function() { if (codeField.visible) codeField.forceActiveFocus() }) }
                function onShaken() { shake.restart() }
            }




            property real shakeT: 1
            NumberAnimation {
                id: shake
                target: page
                property: "shakeT"
                from: 0
                to: 1
                duration: 320
            }
            readonly property real shakeShift: shakeT >= 1 ? 0 : 8 * Math.sin(6 * Math.PI * shakeT) * (1 - shakeT)

            GradientBackground {
                anchors.fill: parent
            }

            OlvoBackChip {
                id: backChip
                objectName: "quickpair-back"
                visible: !root.c.tv
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.margins: 24
                hasTap: true
                semanticLabel: L10n.s.text("settingsBack")
                onTapped: root.c.back()
            }

            // Show-code mode.
            Column {
                id: showCode
                visible: root.c.showCode
                anchors.centerIn: parent
                width: Math.min(560, root.width - 48)
                spacing: 18
                TitleRow { anchors.horizontalCenter: parent.horizontalCenter }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: L10n.s.text("quickPairShowHint")
                    color: Theme.secondaryText
                    font: Theme.body
                }
                Boxes {
                    objectName: "quickpair-code"
                    anchors.horizontalCenter: parent.horizontalCenter
                    code: root.c.shownCode
                }
                Text {
                    objectName: "quickpair-countdown"
                    width: parent.width
                    height: Math.max(implicitHeight, 20)
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: root.c.countdownText
                    color: root.c.expired ? Theme.warning : Theme.text
                    font: Theme.label
                }
                Text {
                    objectName: "quickpair-waiting"
                    visible: root.c.waiting
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: L10n.s.text("quickPairWaiting")
                    color: Theme.mutedText
                    font: Theme.body
                }
                Text {
                    objectName: "quickpair-status"
                    visible: text !== ""
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    text: root.c.showCode ? root.c.statusText : ""
                    color: root.c.limitShown ? Theme.warning : Theme.tone("danger")
                    font: Theme.body
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 14
                    PageButton {
                        id: newCodeButton
                        objectName: "quickpair-new-code"
                        label: L10n.s.text("quickPairNewCode")
                        glyph: "\u21BB"
                        enabledState: root.c.newCodeEnabled
                        KeyNavigation.right: doneButton
                        onTapped: if (root.c.newCodeEnabled) root.c.newCode()
                    }
                    PageButton {
                        id: doneButton
                        objectName: "quickpair-done"
                        label: L10n.s.text("actionDone")
                        glyph: "\u2713"
                        primary: true
                        focus: root.c.showCode
                        KeyNavigation.left: newCodeButton
                        onTapped: root.c.back()
                    }
                }
            }

            // Enter-code mode on a TV: the code column and the keypad.
            Item {
                id: tvEnter
                visible: !root.c.showCode && root.c.tv
                anchors.fill: parent
                anchors.margins: 32
                readonly property bool sideBySide: width >= 900
                Column {
                    id: codeColumn
                    width: tvEnter.sideBySide ? tvEnter.width - 560 : tvEnter.width
                    y: tvEnter.sideBySide ? (tvEnter.height - height) / 2 : 0
                    spacing: 16
                    TitleRow { }
                    Boxes {
                        objectName: "quickpair-code"
                        code: root.c.code
                        current: root.c.code.length < 6 ? root.c.code.length : -1
                        shift: page.shakeShift
                    }
                    Text {
                        objectName: "quickpair-status"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: (!root.c.showCode && root.c.tv) ? root.c.statusText : ""
                        color: root.c.statusIsError ? Theme.tone("danger") : Theme.secondaryText
                        font: Theme.body
                    }
                }
                CodeKeypad {
                    id: keypadView
                    keypad: root.c.keypad
                    visible: root.c.keypad !== null
                    focus: !root.c.showCode && root.c.tv
                    availableWidth: tvEnter.sideBySide ? 520 : Math.min(480, tvEnter.width)
                    x: tvEnter.sideBySide ? tvEnter.width - 520 : 0
                    y: tvEnter.sideBySide ? (tvEnter.height - height) / 2 : codeColumn.height + 24
                }
                BusyIndicatorRing {
                    visible: root.c.busy
                    x: keypadView.x
                    y: keypadView.y + keypadView.height + 12
                }
            }

            // Enter-code mode elsewhere: the code field and Connect.
            Column {
                id: softEnter
                visible: !root.c.showCode && !root.c.tv
                anchors.centerIn: parent
                width: Math.min(560, root.width - 48)
                spacing: 16
                TitleRow { visible: root.height >= 520 }
                Text {
                    objectName: "quickpair-status"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: (!root.c.showCode && !root.c.tv) ? root.c.statusText : ""
                    color: root.c.statusIsError ? Theme.tone("danger") : Theme.secondaryText
                    font: Theme.body
                }
                TvSearchField {
                    id: codeField
                    objectName: "quickpair-code-field"
                    width: parent.width
                    LayoutMirroring.enabled: false
                    LayoutMirroring.childrenInherit: true
                    focus: !root.c.showCode && !root.c.tv
                    textController: root.c.codeText
                    hint: L10n.s.text("quickPairEnterCode")
                    clearTooltip: L10n.s.text("guideSearchClear")
                    icon: "\u2316"
                    maxLength: 6
                    remoteMode: false
                    textInputAction: 1
                    inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    onTextEdited: (t) => root.c.fieldEdited(t)
                    onSubmitted: root.c.fieldSubmitted()
                    onActiveFocusChanged: if (activeFocus) root.c.fieldFocused()
                    onExit: (d) => { if (d === 1) connectButton.forceActiveFocus() }
                }
                PageButton {
                    id: connectButton
                    objectName: "quickpair-connect"
                    anchors.right: parent.right
                    label: L10n.s.text("quickPairConnect")
                    glyph: "\u26AF"
                    primary: true
                    enabledState: root.c.canConnect
                    KeyNavigation.up: codeField
                    onTapped: if (root.c.canConnect) root.c.connectCode()
                }
                BusyIndicatorRing { visible: root.c.busy }
            }

        }
    }
}
