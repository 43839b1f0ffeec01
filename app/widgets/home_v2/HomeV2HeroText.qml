import QtQuick
import Olvo

// The hero's kicker, title and detail: only the lines that fit the height
// are shown (the kicker goes first, then the detail, then the title).
Item {
    id: stack
    property real s: 1
    property string kicker: ""
    property string title: ""
    property string subtitle: ""
    property real available: 0
    readonly property bool hasDetail: subtitle !== ""
    readonly property bool rtl: LayoutMirroring.enabled
    readonly property real labelGap: 14 * s
    readonly property real detailGap: 8 * s
    readonly property var choice: HomeV2HeroRules.choose(kickerText.implicitHeight, titleText.implicitHeight,
                                                         hasDetail ? detailText.implicitHeight : 0, hasDetail,
                                                         labelGap, detailGap, available)
    height: choice.height

    Text {
        id: kickerText
        objectName: "homeV2.heroLabel"
        visible: stack.choice.kicker
        width: stack.width
        y: 0
        text: stack.kicker
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        color: HomeV2Colors.soft
        font.family: "Inter"
        font.weight: Font.Medium
        font.pixelSize: Math.max(19 * stack.s, 11)
        font.letterSpacing: !stack.rtl && !HomeV2HeroRules.hasArabic(stack.kicker) ? 0.1 * Math.max(19 * stack.s, 11) : 0
        lineHeight: 1.25
        // Mirrored with the layout: at the right in right-to-left text.
        horizontalAlignment: Text.AlignLeft
        Accessible.ignored: !visible
    }
    Text {
        id: titleText
        objectName: "homeV2.heroTitle"
        visible: stack.choice.title
        width: stack.width
        y: stack.choice.kicker ? kickerText.implicitHeight + stack.labelGap : 0
        text: stack.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: "white"
        font.family: "Inter"
        font.weight: Font.Bold
        font.pixelSize: Math.max(56 * stack.s, 24)
        font.letterSpacing: HomeV2HeroRules.hasArabic(stack.title) ? 0 : -0.3 * stack.s
        lineHeight: 1.1
        // Mirrored with the layout: at the right in right-to-left text.
        horizontalAlignment: Text.AlignLeft
        Accessible.ignored: !visible
    }
    Text {
        id: detailText
        objectName: "homeV2.heroDetail"
        visible: stack.choice.detail
        width: stack.width
        y: titleText.y + titleText.implicitHeight + stack.detailGap
        text: stack.subtitle
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        color: HomeV2Colors.soft
        font.family: "Inter"
        font.weight: Font.Normal
        font.pixelSize: Math.max(21 * stack.s, 11)
        lineHeight: 1.3
        // Mirrored with the layout: at the right in right-to-left text.
        horizontalAlignment: Text.AlignLeft
        Accessible.ignored: !visible
    }
}
