// The layout check on small windows that each show one fault the way the
// screens had them (a choice drawn as a sliver, a label elided away or wider
// than its control at either side, a text at the window's edge, header texts
// piled up in one box or in two, a tile's count over its icon, a focus ring
// over a title's letters, a notice that does not mirror, the focus scrolled
// away), and on a sound window with the things a correct screen has (lists
// scrolled under a clip, a rail running past the window's edge, a text's
// shadow, a caption over its poster, a faint initial under it, a dialog over
// a text, a panel parked beside the window), in both directions. Each rule
// and each of its exceptions has a case here that goes red when it is
// dropped.
#include "l10n/l10n_qml.h"
#include "support/layout_check.h"
#include "support/test_support.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQmlContext>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using olvotest::LayoutFault;

namespace {

// Holds the QML engine for the windows that open returns, so a window has to be destroyed before
// its fixture. The tests declare the window after the fixture, and locals are destroyed in reverse
// order, which keeps this rule.
struct Fixture {
    Fixture()
    {
        // Lets the import of Olvo in open find the module under qrc:/Olvo, where the image sources
        // of the cases point too.
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    // The language sits in a singleton that outlives the fixture. Resetting it in the destructor
    // also covers a test that a failed ASSERT leaves in the middle of its Arabic round.
    ~Fixture() { L10nQml::instance().setLanguage(QStringLiteral("en")); }

    // A 640×400 window whose page mirrors with the language as the app's
    // pages do, holding `body`.
    std::unique_ptr<QQuickWindow> open(const QByteArray& body)
    {
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Window\nimport Olvo\n"
                  "Window { width: 640; height: 400; visible: true\n"
                  "  Item { id: page; anchors.fill: parent\n"
                  "    LayoutMirroring.enabled: L10n.rightToLeft; LayoutMirroring.childrenInherit: true\n"
                      + body + "\n  }\n}\n",
                  QUrl(QStringLiteral("qrc:/layout_check_test.qml")));
        // w is empty when the QML has an error, as create then returns null, and also when the
        // root is not a window, as the cast then fails. The EXPECT prints the error but does not
        // leave the function, so callers have to test the result themselves.
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(c.create()));
        EXPECT_TRUE(w) << c.errorString().toStdString();
        if (w) {
            // The cases about focus set it in QML, and an item has active focus only in a window
            // that is active itself. The wait gives up after 2000 ms and the window is returned
            // either way.
            w->requestActivate();
            olvotest::waitUntil([&] { return w->isActive(); }, 2000);
        }
        return w;
    }

    QQmlEngine engine;
};

// One row of the table: a label for failure messages, a body for Fixture::open and what the check
// has to report on it. The findings must be complete, since their number is compared exactly; an
// empty list stands for a sound window.
struct Case {
    const char* what;
    const char* qml;
    // Where the item at fault has no name, the nearest named ancestor counts. In the row with the
    // hidden list the focus is on an unnamed child, and hiddenList is the name to give.
    std::vector<std::pair<LayoutFault, const char*>> findings; // the fault and the object name it names
    // Object names of items that may lie outside the window. The sound screen lists its drawer
    // here; the same QML without the entry has to report the drawer's text.
    QStringList outOfViewOnPurpose = {};
    // The English round is not skipped for such a row: it runs and has to find nothing.
    bool rightToLeftOnly = false; // the findings show in the mirrored layout alone
};

// Two rows use this screen, so a change here has to suit both. The outermost items take their
// horizontal place from anchors and so mirror with the page. The list at contentY 45 cuts row 1
// (30 to 60) in half and, being 128 high, ends at 173 inside row 5 (150 to 180). The rail is 20 ×
// 150 + 19 × 10 = 3190 px long in a 640 px window. The dialog comes last and paints y 300 to 360
// over the text at 320.
const char* kSound = R"qml(
    Row {
        objectName: "header"; anchors.left: parent.left; anchors.top: parent.top; anchors.margins: 12; spacing: 16
        Rectangle {
            objectName: "back"; width: backLabel.implicitWidth + 56; height: 40; radius: 20; color: "grey"
            Row {
                anchors.centerIn: parent; spacing: 8
                OlvoIcon { icon: "\u2190"; size: 16; anchors.verticalCenter: parent.verticalCenter }
                Text { id: backLabel; text: "Back" }
            }
            MouseArea { anchors.fill: parent }
        }
        Item {
            width: title.implicitWidth; height: 40
            Text { x: 1; y: 1; text: title.text; color: "black"; anchors.verticalCenter: parent.verticalCenter }
            Text { id: title; objectName: "title"; anchors.verticalCenter: parent.verticalCenter; text: "Your playlists" }
        }
    }
    Column {
        anchors.right: parent.right; anchors.top: parent.top; anchors.margins: 12
        Text { anchors.left: parent.left; text: "Updated today" }
        Text { anchors.left: parent.left; text: "12 channels" }
        Text { text: "Sport, News, Films" }
    }
    ListView {
        // A row half out at its end: cut where the list scrolls it, not a fault.
        objectName: "rows"; anchors.left: parent.left; y: 70; width: 300; height: 128; clip: true
        model: 30; contentY: 45
        delegate: Text {
            width: ListView.view.width; height: 30; text: "Row " + index; elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft // from the reading side, a Latin line in Arabic too
        }
    }
    ListView {
        objectName: "rail"; orientation: ListView.Horizontal; anchors.left: parent.left; anchors.right: parent.right
        y: 210; height: 80; model: 20; spacing: 10
        delegate: Rectangle {
            width: 150; height: 80; color: "grey"
            Text { anchors.centerIn: parent; text: "Film " + index }
            MouseArea { anchors.fill: parent }
        }
    }
    Rectangle {
        objectName: "ok"; anchors.left: parent.left; anchors.bottom: parent.bottom; anchors.margins: 12
        width: 120; height: 40; focus: true; activeFocusOnTab: true
        Text { anchors.centerIn: parent; text: "Play" }
    }
    Rectangle {
        objectName: "drawer"; anchors.left: parent.right; width: 200; height: 300
        Text { text: "Categories" }
    }
    Item {
        objectName: "poster"; anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 12; width: 100; height: 150
        Image { anchors.fill: parent; source: "qrc:/Olvo/assets/icon/app_icon.png"; fillMode: Image.PreserveAspectCrop }
        // A missing poster's initial, a faint watermark under its caption.
        Text { anchors.centerIn: parent; text: "F"; font.pixelSize: 120; color: Qt.rgba(1, 1, 1, 0.13) }
        Text { anchors.bottom: parent.bottom; anchors.horizontalCenter: parent.horizontalCenter; text: "Film" }
    }
    Rectangle {
        objectName: "statusPill"; anchors.horizontalCenter: parent.horizontalCenter; y: 12; width: 120; height: 32; radius: 16
        color: "#221A2E"; border.width: 2; border.color: "#C084FC"
        Text { anchors.centerIn: parent; text: "Active" }
    }
    Text { objectName: "underDialog"; anchors.right: parent.right; anchors.rightMargin: 160; y: 320; text: "Under the dialog" }
    Rectangle {
        objectName: "dialog"; anchors.right: parent.right; anchors.rightMargin: 130; y: 300; width: 180; height: 60; color: "#221A2E"
        Text { anchors.centerIn: parent; text: "Leave?" }
    }
)qml";

// Mirroring flips anchors but leaves x alone, and the rows are built on that. In the header with
// two boxes the texts start at 20 and 40; mirrored, the boxes start at 380 and 400, so both texts
// start at 400 and overlap again. In the tile row the icon stays at 0 to 24 while the count,
// anchored right, moves to 0 and lands on it, so that fault shows in Arabic alone. In the scrolled
// list the focus is at y 300 while 0 to 100 is shown.
const Case kCases[] = {
    {"icons printed as glyphs of a font", R"qml(
        Rectangle {
            anchors.centerIn: parent; width: 44; height: 44; radius: 22; color: "grey"
            Text { objectName: "arrowGlyph"; anchors.centerIn: parent; text: "\u2190" }
            MouseArea { anchors.fill: parent }
        }
        Text { objectName: "cloudGlyph"; text: "\u2601\uFE0E" }
        Text { objectName: "labelGlyph"; anchors.bottom: parent.bottom; text: "\u25B6  Watch Now" }
        OlvoLabel { y: 60; label: "\u25B6  Watch Now" }
        Text { y: 120; text: "Syncing\u2026 \u00B7 3 \u00D7" }
    )qml",
     {{LayoutFault::iconAsText, "arrowGlyph"}, {LayoutFault::iconAsText, "cloudGlyph"}, {LayoutFault::iconAsText, "labelGlyph"}}},
    {"a sound screen", kSound, {}, {QStringLiteral("drawer")}},
    {"a panel parked beside the window, not named as such", kSound, {{LayoutFault::textOffWindow, "drawerText"}}, {}},
    {"a text without width", R"qml(
        Text { objectName: "noWidth"; width: 0; elide: Text.ElideRight; text: "Merge" }
    )qml",
     {{LayoutFault::textNoWidth, "noWidth"}}},
    {"a text given a width that paints nothing of it", R"qml(
        Text { objectName: "noInk"; x: 100; width: 1; elide: Text.ElideRight; text: "Merge" }
    )qml",
     {{LayoutFault::textNoWidth, "noInk"}}},
    {"a text at the window's edge", R"qml(
        Text { objectName: "edge"; anchors.left: parent.left; anchors.leftMargin: parent.width - 40; text: "Cut at the window's edge" }
    )qml",
     {{LayoutFault::textCut, "edge"}}},
    {"a label cut by its clipping box", R"qml(
        Rectangle {
            anchors.centerIn: parent; width: 60; height: 40; clip: true
            Text { objectName: "clipped"; anchors.left: parent.left; text: "A longer label than its box" }
        }
    )qml",
     {{LayoutFault::textCut, "clipped"}}},
    {"a choice 10 px wide with its label over it", R"qml(
        Rectangle {
            objectName: "merge"; anchors.left: parent.left; anchors.leftMargin: 100; y: 100; width: 10; height: 40
            Text { objectName: "mergeLabel"; anchors.centerIn: parent; text: "Merge" }
            MouseArea { anchors.fill: parent }
        }
    )qml",
     {{LayoutFault::labelOutsideControl, "mergeLabel"}}},
    {"a label wider than its control, sticking out at the end", R"qml(
        Rectangle {
            objectName: "rename"; anchors.left: parent.left; anchors.leftMargin: 100; y: 100; width: 60; height: 40
            Text { objectName: "renameLabel"; anchors.left: parent.left; anchors.leftMargin: 8; text: "Rename playlist" }
            MouseArea { anchors.fill: parent }
        }
    )qml",
     {{LayoutFault::labelOutsideControl, "renameLabel"}}},
    {"a label wider than its control, sticking out at the start", R"qml(
        Rectangle {
            objectName: "remove"; anchors.left: parent.left; anchors.leftMargin: 300; y: 100; width: 60; height: 40
            Text { objectName: "removeLabel"; anchors.right: parent.right; anchors.rightMargin: 8; text: "Remove playlist" }
            MouseArea { anchors.fill: parent }
        }
    )qml",
     {{LayoutFault::labelOutsideControl, "removeLabel"}}},
    {"a choice 10 px wide with its label elided away", R"qml(
        Item {
            anchors.left: parent.left; anchors.leftMargin: 100; y: 100; width: 10; height: 40
            Text { objectName: "replaceLabel"; anchors.fill: parent; elide: Text.ElideRight; text: "Use shared lists only" }
            TapHandler {}
        }
    )qml",
     {{LayoutFault::textElidedAway, "replaceLabel"}}},
    {"a click area without width", R"qml(
        MouseArea { objectName: "sliver"; anchors.left: parent.left; anchors.leftMargin: 100; width: 0; height: 40 }
    )qml",
     {{LayoutFault::controlNoSize, "sliver"}}},
    {"texts of one row overlapping", R"qml(
        Row {
            anchors.centerIn: parent; spacing: -30
            Text { objectName: "channel"; text: "Channel name" }
            Text { objectName: "category"; text: "News" }
        }
    )qml",
     {{LayoutFault::textsOverlap, "channel"}}},
    {"header texts piled up at one side", R"qml(
        Text { objectName: "guideTitle"; anchors.left: parent.left; anchors.leftMargin: 20; text: "TV Guide" }
        Text { objectName: "updated"; anchors.left: parent.left; anchors.leftMargin: 30; text: "Updated today" }
    )qml",
     {{LayoutFault::textsOverlap, "guideTitle"}}},
    {"header texts in two boxes of the header, one placed at a fixed x", R"qml(
        Item {
            objectName: "guideHeader"; anchors.left: parent.left; anchors.right: parent.right; height: 48
            Item {
                anchors.left: parent.left; width: 260; height: parent.height
                Text { objectName: "headerTitle"; x: 20; anchors.verticalCenter: parent.verticalCenter; text: "TV Guide" }
            }
            Item {
                anchors.left: parent.left; anchors.leftMargin: 40; width: 200; height: parent.height
                Text { objectName: "headerClock"; anchors.verticalCenter: parent.verticalCenter; text: "Updated today 01:43" }
            }
        }
    )qml",
     {{LayoutFault::textsOverlap, "headerTitle"}}},
    {"a tile's count drawn over its icon, the icon at a fixed x", R"qml(
        Rectangle {
            objectName: "liveTile"; anchors.centerIn: parent; width: 160; height: 96; color: "grey"
            Item {
                x: 12; y: 12; width: parent.width - 24; height: 24
                OlvoIcon { objectName: "tileIcon"; icon: "tv"; size: 24 }
                Text { objectName: "tileCount"; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; text: "24" }
            }
            MouseArea { anchors.fill: parent }
        }
    )qml",
     {{LayoutFault::textOverPicture, "tileCount"}}, {}, true},
    {"a label drawn over its own icon", R"qml(
        Rectangle {
            anchors.centerIn: parent; width: 160; height: 44; color: "grey"
            OlvoIcon { x: 12; anchors.verticalCenter: parent.verticalCenter; icon: "search"; size: 20 }
            Text { objectName: "searchLabel"; x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Search" }
            MouseArea { anchors.fill: parent }
        }
    )qml",
     {{LayoutFault::textOverPicture, "searchLabel"}}},
    {"a title running onto the picture beside it in its row", R"qml(
        Row {
            anchors.centerIn: parent; spacing: -40
            Text { objectName: "posterTitle"; text: "A long film title" }
            Image { objectName: "posterArt"; width: 80; height: 120; source: "qrc:/Olvo/assets/icon/app_icon.png" }
        }
    )qml",
     {{LayoutFault::textOverPicture, "posterTitle"}}},
    {"a focus ring over a poster title's first and last letters", R"qml(
        Item {
            anchors.centerIn: parent; width: 120; height: 220
            Column {
                anchors.fill: parent; spacing: 6
                Rectangle { width: parent.width; height: 180; radius: 12; color: "grey" }
                Text { objectName: "posterTitle"; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: "The Long Night 2019" }
            }
            Rectangle {
                objectName: "posterRing"; anchors.fill: parent; radius: 14; color: "transparent"
                border.width: 2.4; border.color: "#C084FC"
            }
        }
    )qml",
     {{LayoutFault::textOverBorder, "posterTitle"}}},
    {"a pill's second line running over its edge", R"qml(
        Rectangle {
            anchors.centerIn: parent; width: 180; height: 30; radius: 15; color: "#221A2E"
            border.width: 1; border.color: "#3A2F4A"
            Column {
                anchors.left: parent.left; anchors.leftMargin: 12; anchors.top: parent.top; anchors.topMargin: 5
                Text { anchors.left: parent.left; text: "Active" }
                Text { objectName: "pillSecondLine"; anchors.left: parent.left; text: "Playlist: 02/01/2027" }
            }
        }
    )qml",
     {{LayoutFault::textOverBorder, "pillSecondLine"}}},
    {"the focus beside the window", R"qml(
        Rectangle { objectName: "offFocus"; anchors.left: parent.right; width: 80; height: 40; focus: true }
    )qml",
     {{LayoutFault::focusOutOfView, "offFocus"}}},
    {"a Latin title in a mirrored row drawn from the far side", R"qml(
        Row {
            anchors.left: parent.left; anchors.right: parent.right; spacing: 12
            Rectangle { width: 40; height: 40; radius: 8; color: "grey" }
            Text { objectName: "latinTitle"; width: 300; text: "Delete playlist?" }
            Text { objectName: "setTitle"; width: 100; horizontalAlignment: Text.AlignLeft; text: "Rename" }
            Text { objectName: "arabicTitle"; width: 100; text: "حذف" }
        }
    )qml",
     {{LayoutFault::textAgainstReading, "latinTitle"}}, {}, true},
    {"a notice that does not mirror: its icon at the left, its Arabic message at the right", R"qml(
        Rectangle {
            // Over the page, outside its mirroring, as a host of notices stands.
            parent: page.parent
            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 48; color: "grey"
            Row {
                x: 16; width: parent.width - 32; anchors.verticalCenter: parent.verticalCenter; spacing: 12
                OlvoIcon { icon: "info"; size: 18 }
                Text { objectName: "noticeMessage"; width: parent.width - 30; text: "تم تحديث الدليل" }
            }
        }
    )qml",
     {{LayoutFault::textAgainstReading, "noticeMessage"}}, {}, true},
    {"an Arabic title in a part kept left to right on purpose", R"qml(
        Row {
            LayoutMirroring.enabled: false; LayoutMirroring.childrenInherit: true
            anchors.left: parent.left; anchors.right: parent.right; spacing: 12
            OlvoIcon { icon: "back"; size: 24 }
            Text { width: 300; text: "قناة الأخبار" }
        }
    )qml",
     {}},
    {"a column's label and button left at the far side of a mirrored page", R"qml(
        Column {
            anchors.left: parent.left; anchors.right: parent.right; anchors.margins: 24; spacing: 12
            Text { objectName: "columnLabel"; text: "رمز التقرير" }
            Text { width: parent.width; horizontalAlignment: Text.AlignLeft; text: "Report code" }
            Text { anchors.right: parent.right; text: "نص" }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: "وسط" }
            Rectangle {
                objectName: "columnButton"; width: 200; height: 44; color: "grey"
                Text { anchors.centerIn: parent; text: "إعادة" }
                MouseArea { anchors.fill: parent }
            }
        }
    )qml",
     {{LayoutFault::itemAgainstReading, "columnLabel"}, {LayoutFault::itemAgainstReading, "columnButton"}}, {}, true},
    {"the focus left on a hidden list while a button is shown", R"qml(
        Item { objectName: "hiddenList"; width: 200; height: 100; visible: false; Item { anchors.fill: parent; focus: true } }
        Rectangle {
            anchors.centerIn: parent; width: 120; height: 40; activeFocusOnTab: true
            Text { anchors.centerIn: parent; text: "Retry" }
        }
    )qml",
     {{LayoutFault::focusOutOfView, "hiddenList"}}},
    {"the focus on an empty item beside the window", R"qml(
        Item { objectName: "emptyFocus"; x: -40; y: 20; focus: true }
    )qml",
     {{LayoutFault::focusOutOfView, "emptyFocus"}}},
    {"the focus scrolled out of its list", R"qml(
        Flickable {
            anchors.centerIn: parent; width: 200; height: 100; clip: true; contentHeight: 400
            Rectangle { objectName: "pill"; y: 300; width: 80; height: 40; focus: true }
        }
    )qml",
     {{LayoutFault::focusOutOfView, "pill"}}},
};

// Climbs from the item to the first ancestor with an object name, since a finding may point at an
// unnamed child. A null item, or a chain without names, gives an empty string, which matches no
// name in the table.
QString nameOf(const QQuickItem* item)
{
    // parentItem follows the visual tree, so an item that was given another parent is looked up
    // where it is shown.
    for (const QQuickItem* it = item; it; it = it->parentItem())
        if (!it->objectName().isEmpty())
            return it->objectName();
    return {};
}

} // namespace

// Takes each row through English and then Arabic. The verdict and the list of findings come from
// the same window, and the list is compared by number and then by fault and name. After that the
// verdict has to agree with the table, the optional rules have to stay silent when left off, and
// the page has to be mirrored just when the language is Arabic.
TEST(LayoutCheck, FindsEachFaultInBothDirectionsAndNothingOnASoundScreen)
{
    for (const char* language : {"en", "ar"}) {
        for (const Case& c : kCases) {
            // The same checks serve the whole table, so a failure below needs the language and the
            // row to be of use.
            SCOPED_TRACE(std::string(language) + ": " + c.what);
            Fixture f;
            // Has to stand between the fixture and open. The fixture of the row before set English
            // when it was destroyed, and the page should be laid out in its final direction from
            // the start.
            L10nQml::instance().setLanguage(QString::fromLatin1(language));
            // A copy, because replace changes the bytes in place. A body without that exact text
            // stays as it is. With the name set, the second row that uses kSound can expect
            // drawerText; without it nameOf would climb on to drawer.
            QByteArray qml(c.qml);
            // The drawer's text is named for this table only.
            qml.replace("Text { text: \"Categories\" }", "Text { objectName: \"drawerText\"; text: \"Categories\" }");
            auto w = f.open(qml);
            // A row that does not load ends the whole test, as ASSERT returns from the function,
            // and the rows after it do not run.
            ASSERT_TRUE(w);
            // The first member is the list of names allowed out of view; the two flags turn on the
            // rules a screen has to ask for.
            const olvotest::LayoutCheckOptions options{c.outOfViewOnPurpose, true, true};
            // The same options go into both calls, or the verdict could not be held against the
            // list. Its message is also the text shown when a check below fails.
            const testing::AssertionResult sound = olvotest::layoutSound(*w, options);
            const auto found = olvotest::layoutFindings(*w, options);
            // For the tile row this is false in English and true in Arabic; a row without the flag
            // gives true in both.
            const bool expected = !c.rightToLeftOnly || std::string(language) == "ar";
            // The exact number catches false findings, which the search by name below would pass
            // over. The glyph row has to give 3, so neither the OlvoLabel with the same glyph nor
            // the text with an ellipsis, a dot and a times sign may be reported.
            EXPECT_EQ(found.size(), expected ? c.findings.size() : 0) << sound.message();
            // With nothing expected the loop runs over an empty vector. The conditional yields a
            // temporary, which the range-based for keeps alive until the loop ends.
            for (const auto& [fault, name] : expected ? c.findings : decltype(c.findings){}) {
                // Fault and name have to match in one and the same finding, but the order of the
                // findings is free: in the column row the label or the button may come first.
                const bool named = std::any_of(found.begin(), found.end(), [&](const olvotest::LayoutFinding& x) {
                    return x.fault == fault && nameOf(x.item) == QLatin1String(name);
                });
                EXPECT_TRUE(named) << olvotest::layoutFaultName(fault) << " on " << name << sound.message();
            }
            // An English round of a row marked for right to left counts as sound, just like a row
            // with an empty list.
            EXPECT_EQ(bool(sound), !expected || c.findings.empty());
            // Without the rules a screen turns on, those faults are no findings.
            const bool optional = !c.findings.empty()
                                  && (c.findings.front().first == LayoutFault::iconAsText
                                      || c.findings.front().first == LayoutFault::textAgainstReading
                                      || c.findings.front().first == LayoutFault::itemAgainstReading);
            // The first finding can speak for the row because no row mixes these three faults with
            // another kind. A row that did would fail here, as its other fault would still be
            // found. The call names just the allowed items and leaves both flags at their
            // defaults.
            if (optional) {
                EXPECT_TRUE(olvotest::layoutFindings(*w, {c.outOfViewOnPurpose}).empty());
            }
            // open writes the page as the first item of the window. value(0) gives null for an
            // empty list where an index would be out of range, and the next line catches that.
            QQuickItem* page = w->contentItem()->childItems().value(0);
            ASSERT_TRUE(page);
            // LayoutMirroring is an attached type, so its name is resolved through the page's own
            // context, which knows the imports. Were the page not mirrored, the rows with the same
            // findings in both directions would pass in Arabic without testing anything new.
            EXPECT_EQ(QQmlProperty::read(page, QStringLiteral("LayoutMirroring.enabled"), qmlContext(page)).toBool(),
                      std::string(language) == "ar");
        }
    }
}

// A failure says what is wrong, with which item and its words.
TEST(LayoutCheck, AFailureNamesTheItemAndItsText)
{
    Fixture f;
    // The Text has no object name, so the message has to describe it by its type and the named
    // item around it. At 10 px wide nothing of the words is left, which is why the message must
    // quote them.
    auto w = f.open(R"qml(
        Item {
            objectName: "replaceChoice"; x: 100; y: 100; width: 10; height: 40
            Text { anchors.fill: parent; elide: Text.ElideRight; text: "Use shared lists only" }
            TapHandler {}
        }
    )qml");
    ASSERT_TRUE(w);
    // Runs with the default options, as this fault belongs to none of the optional rules.
    const testing::AssertionResult r = olvotest::layoutSound(*w);
    ASSERT_FALSE(r);
    const std::string m = r.message();
    // Matches a part of the message, so what stands around it is free to change.
    EXPECT_NE(m.find("text elided away: Text in replaceChoice \"Use shared lists only\""), std::string::npos) << m;
}

// Every pass sets the language as the language setting does and resizes the
// window: a header that only piles up when mirrored (one text anchored to
// the end, one at a fixed x) fails in the Arabic passes alone.
TEST(LayoutCheck, EveryPassRunsBothLanguagesAtBothSizes)
{
    Fixture f;
    // In English the title starts at 10 and the clock ends 10 px before the right edge, far apart.
    // Mirrored, the clock's right anchor acts as a left one and it starts at 10 as well, while the
    // title's x stays, so one lies on the other whatever the width.
    auto w = f.open(R"qml(
        Text { objectName: "clock"; anchors.right: parent.right; anchors.rightMargin: 10; text: "10:45 PM" }
        Text { objectName: "title"; x: 10; text: "TV Guide" }
    )qml");
    ASSERT_TRUE(w);
    std::vector<std::string> seen;
    // The checks run inside the callback because size and direction hold just for the pass. The
    // names are gathered to test their number and order afterwards.
    olvotest::forEachLayoutPass(*w, [&](const olvotest::LayoutPass& pass) {
        EXPECT_EQ(w->size(), pass.size);
        EXPECT_EQ(QGuiApplication::layoutDirection(), pass.language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        seen.push_back(pass.name());
    });
    // Compares the whole list, so a pass that is left out, repeated or moved fails: both sizes in
    // English come first, then both in Arabic.
    EXPECT_EQ(seen, (std::vector<std::string>{"en 1280×820", "en 1920×1080", "ar 1280×820", "ar 1920×1080"}));
    // The passes resize the window and switch a global language, so both have to be back at the
    // end: 640 × 400 as open made it, and English.
    EXPECT_EQ(w->size(), QSize(640, 400)) << "the first size again";
    EXPECT_EQ(L10nQml::instance().language(), QStringLiteral("en"));

    // Goes through the four passes again, now with the layout check. The two English ones add
    // nothing and the two Arabic ones add one overlap each, which makes 2. A pair of texts counts
    // once, under the one declared first, here clock, as in the overlap rows of the table.
    const testing::AssertionResult r = olvotest::layoutSoundInEveryPass(*w);
    ASSERT_FALSE(r);
    const std::string m = r.message();
    EXPECT_NE(m.find("2 layout finding(s)"), std::string::npos) << m;
    EXPECT_NE(m.find("ar 1280×820: texts overlap: clock"), std::string::npos) << m;
    EXPECT_NE(m.find("ar 1920×1080: texts overlap: clock"), std::string::npos) << m;
}
