import QtQuick
import Olvo

// The quick-pair screen's view: show-code mode (the code boxes, the
// countdown, New code and Done), enter-code mode on a TV (the boxes beside
// or above the code keypad) and elsewhere (the code field and Connect).
// Back, Go Back and Escape that the focused control leaves go to the
// controller. The show-code and code-field layouts sit above the on-screen
// keyboard, scroll when they do not fit and keep the focused control in
// view; under 520 of height the code field and Connect share one row. The
// page follows the user's text scaling up to 1.3.
FocusScope {
    id: root
    objectName: "quickpair-page"
    focus: true
    property QuickPairController controller: null
    readonly property QuickPairController c: controller
    readonly property real textScale: Math.min(Theme.textScale, 1.3)
    // The part of the page the on-screen keyboard covers (a docked one,
    // along the bottom edge).
    property real keyboardInset: Qt.inputMethod.visible && Qt.inputMethod.keyboardRectangle.height > 0
                                 ? Math.min(root.height, Qt.inputMethod.keyboardRectangle.height) : 0
    readonly property real availableHeight: Math.max(0, root.height - root.keyboardInset)
    readonly property bool shortLayout: root.availableHeight < 520
    function font(f) { return Theme.scaled(f, root.textScale) }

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
        fillColor: primary ? Theme.brandAccent : "transparent"
        RepeatInertFocus.enabled: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        Row {
            id: labelRow
            anchors.centerIn: parent
            spacing: 8
            OlvoIcon {
                visible: button.glyph !== ""
                anchors.verticalCenter: parent.verticalCenter
                icon: button.glyph
                color: button.ink
                size: root.font(Theme.label).pixelSize
            }
            Text {
                textFormat: Text.PlainText
                text: button.label
                color: button.ink
                font: root.font(Theme.label)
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
            font: root.font(Theme.title)
        }
    }

    // Left to right in every language; narrower than its row it scales down.
    component Boxes: Item {
        id: boxes
        property string code: ""
        property int current: -1
        property real shift: 0
        property real availableWidth: implicitWidth
        readonly property real fit: Math.min(1, availableWidth / implicitWidth)
        implicitWidth: 6 * 46 + 5 * 8
        width: implicitWidth * fit
        height: 58 * fit
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        Row {
            x: boxes.shift * boxes.fit
            scale: boxes.fit
            transformOrigin: Item.TopLeft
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
                        font.pixelSize: Math.round(28 * root.textScale)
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
                z: 1 // over the scrolled page
                visible: !root.c.tv
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.margins: 24
                hasTap: true
                semanticLabel: L10n.s.text("settingsBack")
                onTapped: root.c.back()
            }

            // Show-code mode and the code field: centred over the part of
            // the page the keyboard leaves, scrolling when they do not fit.
            Flickable {
                id: scroller
                objectName: "quickpair-scroll"
                visible: root.c.showCode || !root.c.tv
                anchors.fill: parent
                anchors.bottomMargin: root.keyboardInset
                readonly property real topPad: backChip.visible ? backChip.y + backChip.height + 12 : 24
                readonly property Item body: root.c.showCode ? showCode : softEnter
                contentWidth: width
                contentHeight: Math.max(height, body.height + topPad + 24)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                // Moves the view so that `item` is inside it.
                function reveal(item) {
                    if (!item || !visible)
                        return
                    const p = item.mapToItem(contentItem, 0, 0)
                    let y = contentY
                    if (p.y + item.height + 12 > y + height)
                        y = p.y + item.height + 12 - height
                    if (p.y - 12 < y)
                        y = p.y - 12
                    contentY = Math.max(0, Math.min(y, contentHeight - height))
                }
                // The focused control whole (the code field, not only its
                // text line).
                function revealFocus() {
                    // Called later: the page may be gone by then.
                    if (!scroller || !scroller.Window.window)
                        return
                    const f = scroller.Window.activeFocusItem
                    if (!f || !isInside(f))
                        return
                    for (let it = f; it && it !== scroller.contentItem; it = it.parent) {
                        if (it.objectName.startsWith("quickpair-")) {
                            reveal(it)
                            return
                        }
                    }
                    reveal(f)
                }
                function isInside(item) {
                    for (let it = item; it; it = it.parent)
                        if (it === scroller.contentItem)
                            return true
                    return false
                }
                onHeightChanged: Qt.callLater(revealFocus)
                onContentHeightChanged: Qt.callLater(revealFocus)
                Connections {
                    target: root.Window.window
                    function onActiveFocusItemChanged() { Qt.callLater(scroller.revealFocus) }
                }

                // Show-code mode.
                Column {
                    id: showCode
                    visible: root.c.showCode
                    x: (scroller.width - width) / 2
                    y: Math.max(scroller.topPad, (scroller.height - height) / 2)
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
                        font: root.font(Theme.body)
                    }
                    Boxes {
                        objectName: "quickpair-code"
                        anchors.horizontalCenter: parent.horizontalCenter
                        availableWidth: parent.width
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
                        font: root.font(Theme.label)
                    }
                    Text {
                        objectName: "quickpair-waiting"
                        visible: root.c.waiting
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        text: L10n.s.text("quickPairWaiting")
                        color: Theme.mutedText
                        font: root.font(Theme.body)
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
                        font: root.font(Theme.body)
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

                // Enter-code mode elsewhere: the status line, the code field
                // and Connect; under 520 of height without the title and with
                // the field and Connect on one row.
                Column {
                    id: softEnter
                    visible: !root.c.showCode && !root.c.tv
                    x: (scroller.width - width) / 2
                    y: Math.max(scroller.topPad, (scroller.height - height) / 2)
                    width: Math.min(560, root.width - 48)
                    spacing: 16
                    TitleRow { objectName: "quickpair-enter-title"; anchors.left: parent.left; visible: !root.shortLayout }
                    Text {
                        objectName: "quickpair-status"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: (!root.c.showCode && !root.c.tv) ? root.c.statusText : ""
                        color: root.c.statusIsError ? Theme.tone("danger") : Theme.secondaryText
                        font: root.font(Theme.body)
                    }
                    Item {
                        id: fieldArea
                        objectName: "quickpair-field-area"
                        width: parent.width
                        height: root.shortLayout ? Math.max(codeField.height, connectButton.height)
                                                 : codeField.height + 16 + connectButton.height
                        readonly property bool rtl: L10n.rightToLeft
                        TvSearchField {
                            id: codeField
                            objectName: "quickpair-code-field"
                            // The field and its row order stay left to right;
                            // its place follows the language.
                            width: root.shortLayout ? fieldArea.width - connectButton.width - 12 : fieldArea.width
                            x: root.shortLayout && fieldArea.rtl ? connectButton.width + 12 : 0
                            y: root.shortLayout ? (fieldArea.height - height) / 2 : 0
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
                            Keys.onPressed: (e) => { e.accepted = root.c.fieldKeepsKey(e.key) }
                            Keys.onReleased: (e) => { e.accepted = root.c.fieldKeepsKey(e.key) }
                            onExit: (d) => { if (d === 1) connectButton.forceActiveFocus() }
                            Binding { target: codeField.controller; property: "fontSize"; value: Math.round(22 * root.textScale) }
                            Binding { target: codeField.controller; property: "fieldHeight"; value: Math.round(56 * root.textScale) }
                        }
                        PageButton {
                            id: connectButton
                            objectName: "quickpair-connect"
                            // At the end side.
                            x: fieldArea.rtl ? 0 : fieldArea.width - width
                            y: root.shortLayout ? (fieldArea.height - height) / 2 : codeField.height + 16
                            label: L10n.s.text("quickPairConnect")
                            glyph: "\u26AF"
                            primary: true
                            enabledState: root.c.canConnect
                            KeyNavigation.up: codeField
                            onTapped: if (root.c.canConnect) root.c.connectCode()
                        }
                    }
                    BusyIndicatorRing { visible: root.c.busy }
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
                    TitleRow { anchors.left: parent.left }
                    Boxes {
                        objectName: "quickpair-code"
                        availableWidth: codeColumn.width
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
                        font: root.font(Theme.body)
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

        }
    }
}
