// The app's own icons: every name and symbol the screens hand to the kit
// finds a drawing that fits its grid, and what a badge, the back chip and
// the notice host put on screen is that drawing, at every size, with no
// glyph of any font (a glyph taken through a fallback font was drawn from
// another font's table: "☁" came out as "ŏ", "☰" as "ů").
#include "design/olvo_glyphs.h"
#include "design/olvo_icons.h"
#include "l10n/l10n_qml.h"
#include "support/layout_check.h"
#include "support/log_capture.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "utils/app_snackbar.h"

#include <QAccessible>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// What the screens pass: the notices' names, the settings rows' and the
// dialogs' symbols, the back chip's arrow.
const char* const kPassed[] = {
    "info", "history", "check", "clock", "lock_clock", "cloudOff", "linkOff", "link_off", "error", "update",
    "eventBusy", "liveTv", "back",
    "\u2316", "\u21BB", "\u2601", "\u2630", "\u21C4", "\u21C5", "\u2637", "\u2691", "\u260E", "\u23FB", "\u24D8",
    "\u2605", "\u2398", "\u26A0", "\U0001F512", "\U0001F513", "\U0001F9F9", "\u27F2", "\u2197", "\u2661", "\u2665",
    "\u26D3", "\U0001F517", "\U0001F552", "\U0001F6AB", "\U0001F39E", "\u2190", "\u25B6", "\u2715", "\u270E",
    "\U0001F310", "\U0001F5D1", "\u2714", "\u2713", "\u2699", "\U0001F50D", "\U0001F4C5", "\U0001F4FA",
    "\u231B", "\u22EE", "\u2295", "fit", "volume", "volume_off", "pause", "play", "chevron",
    // The names the browsers, guide, catch-up, library, detail and status
    // screens pass, and the symbols of the drawings they brought.
    "list", "grid", "tile", "target", "folder", "bookmark", "backspace", "keyboard", "send", "heart", "heart_outline",
    "sort", "link", "star", "film", "tv", "history", "calendar", "cloud", "hourglass", "menu", "tune", "lock", "refresh", "close",
    "search", "clock", "forward", "\u25A4", "\u25A6", "\u25A3", "\u25CE", "\U0001F4C1", "\U0001F516", "\u232B", "\u2328",
    "\u27A4",
    // What screens hand over with their data: the connection check's step
    // and verdict marks, the keypads' and keyboard's keys, the pickers' and
    // choice dialogs' rows, the player bars' buttons.
    "\u25CB", "\u2296", "\u2298", "\u23F0", "\u2B82", "\u26D4", "\u26E8", "\u2716", "\u26AF", "\u21E7", "\u21EA",
    "\u2423", "\U0001F511", "\u2191", "\u2193", "\U0001F4F1", "\U0001F4BB", "\u21BA", "\u2922", "\u266A", "\u200E\u25B6",
    "key", "up", "down", "mobile", "shield", "pending", "skipped", "shift", "caps", "space",
    "\u21E7", "\u21EA", "\u2423", "\u2315", "\u2716", "\u26D4",
    "\u25CB", "\u2296", "\u2026", "\u26E8", "\u2B82", "\u2298", "\u23F0",
};

QRectF inkBounds(const OlvoIconDrawing& d)
{
    QRectF r;
    for (const OlvoIconPart& part : d.parts) {
        QPainterPathStroker stroker;
        stroker.setWidth(part.stroke);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        const QRectF b = part.filled ? part.path.boundingRect() : stroker.createStroke(part.path).boundingRect();
        r = r.united(b);
    }
    return r;
}

// The pixels inside `box` where `image` differs from `bare`.
std::vector<bool> inkAdded(const QImage& image, const QImage& bare, QRect box)
{
    std::vector<bool> mask;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor a = image.pixelColor(x, y), b = bare.pixelColor(x, y);
            mask.push_back(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60);
        }
    return mask;
}

double overlap(const std::vector<bool>& a, const std::vector<bool>& b)
{
    int both = 0, either = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either == 0 ? 0 : double(both) / either;
}

std::vector<QQuickItem*> shownTexts(QQuickItem* root)
{
    std::vector<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
        if (!it->isVisible() || it->opacity() <= 0)
            return;
        if (it->inherits("QQuickText") && !it->property("text").toString().isEmpty())
            out.push_back(it);
        for (QQuickItem* c : it->childItems())
            walk(c);
    };
    walk(root);
    return out;
}

struct Stage {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QStringList warnings;

    explicit Stage(const QByteArray& body)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) {
            for (const QQmlError& e : w)
                warnings << e.toString();
        });
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Window\nimport Olvo\n"
                  "Window { width: 640; height: 360; visible: true; color: \"#0B0812\"\n"
                  "  Item { anchors.fill: parent\n"
                  "    LayoutMirroring.enabled: L10n.rightToLeft; LayoutMirroring.childrenInherit: true\n"
                      + body + "\n  }\n}\n",
                  QUrl(QStringLiteral("qrc:/olvo_icon_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (window)
            olvotest::waitForRest(window.get(), window->contentItem());
    }
    QQuickItem* item(const char* name) const { return olvotest::findItem(window->contentItem(), QString::fromLatin1(name)); }
};

} // namespace

TEST(OlvoIcons, EveryIconTheScreensPassHasADrawingInsideItsGrid)
{
    for (const char* icon : kPassed) {
        const QString key = QString::fromUtf8(icon);
        SCOPED_TRACE(key.toStdString());
        const OlvoIconDrawing* d = OlvoIcons::find(key);
        ASSERT_TRUE(d);
        ASSERT_FALSE(d->parts.empty());
        const QRectF ink = inkBounds(*d);
        // Most of the grid one way (a vertical ellipsis is narrow).
        EXPECT_GT(std::max(ink.width(), ink.height()), 12);
        EXPECT_GT(std::min(ink.width(), ink.height()), 2);
        EXPECT_TRUE(QRectF(0, 0, OlvoIcons::kGrid, OlvoIcons::kGrid).adjusted(-0.5, -0.5, 0.5, 0.5).contains(ink))
            << ink.x() << "," << ink.y() << " " << ink.width() << "×" << ink.height();
    }
    // A name and the symbol it replaced are one drawing; the notices' two
    // spellings of one name too.
    EXPECT_EQ(OlvoIcons::find(QStringLiteral("link_off")), OlvoIcons::find(QStringLiteral("linkOff")));
    EXPECT_EQ(OlvoIcons::find(QStringLiteral("\u2601")), OlvoIcons::find(QStringLiteral("cloud")));
    EXPECT_EQ(OlvoIcons::find(QStringLiteral("\u2601\uFE0F")), OlvoIcons::find(QStringLiteral("cloud")));
    EXPECT_NE(OlvoIcons::find(QStringLiteral("cloud")), OlvoIcons::find(QStringLiteral("cloudOff")));

    // A name the set lacks reads as a name (drawn as nothing), a symbol as
    // a symbol.
    EXPECT_TRUE(OlvoIcons::isName(QStringLiteral("lock_clock")));
    EXPECT_TRUE(OlvoIcons::isName(QStringLiteral("noSuchIcon")));
    EXPECT_FALSE(OlvoIcons::isName(QStringLiteral("\u2601")));
    // A word that stands where a symbol may ("CC", "HD", "DNS") is a word.
    for (const char* word : {"CC", "HD", "DNS", "RAW", "+10", "4K"})
        EXPECT_FALSE(OlvoIcons::isName(QString::fromLatin1(word))) << word;
    EXPECT_FALSE(OlvoIcons::find(QStringLiteral("noSuchIcon")));
    // Only arrows and chevrons turn with the reading direction.
    EXPECT_TRUE(OlvoIcons::find(QStringLiteral("back"))->directional);
    EXPECT_TRUE(OlvoIcons::find(QStringLiteral("chevron"))->directional);
    EXPECT_FALSE(OlvoIcons::find(QStringLiteral("history"))->directional);
    // Backspace and send point along the line of text.
    EXPECT_TRUE(OlvoIcons::find(QStringLiteral("backspace"))->directional);
    EXPECT_TRUE(OlvoIcons::find(QStringLiteral("send"))->directional);
    EXPECT_FALSE(OlvoIcons::find(QStringLiteral("list"))->directional);
}

// Every icon an `OlvoIcon` of the app's views names outright (a ternary's
// every branch too) has a drawing: a misspelt name would draw nothing.
TEST(OlvoIcons, EveryIconTheViewsNameHasADrawing)
{
    const QRegularExpression block(QStringLiteral(R"(\bOlvoIcon\s*\{)"));
    const QRegularExpression binding(QStringLiteral(R"(\bicon:\s*((?:[^;\n]|\n\s*[?:])*))"));
    const QRegularExpression compared(QStringLiteral(R"re([=!]==?\s*"[^"]*")re"));
    const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    const QRegularExpression escape(QStringLiteral(R"(\\u\{([0-9A-Fa-f]+)\}|\\u([0-9A-Fa-f]{4}))"));
    // The text a QML string literal stands for.
    const auto unescaped = [&](const QString& source) {
        QString out;
        qsizetype at = 0;
        for (auto e = escape.globalMatch(source); e.hasNext();) {
            const QRegularExpressionMatch m = e.next();
            out += source.mid(at, m.capturedStart() - at);
            const char32_t cp = char32_t((m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toUInt(nullptr, 16));
            out += cp > 0xFFFF ? QString::fromUcs4(&cp, 1) : QString(QChar(char16_t(cp)));
            at = m.capturedEnd();
        }
        return out + source.mid(at);
    };
    QStringList named;
    QDirIterator it(QStringLiteral(":/Olvo"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = block.globalMatch(text); m.hasNext();) {
            // The item's own lines, up to its closing brace.
            qsizetype end = m.next().capturedEnd(), depth = 1;
            const qsizetype from = end;
            for (; end < text.size() && depth > 0; ++end)
                depth += text[end] == u'{' ? 1 : text[end] == u'}' ? -1 : 0;
            const QString body = text.mid(from, end - from);
            for (auto b = binding.globalMatch(body); b.hasNext();)
                // Not the texts a condition compares with.
                for (auto l = literal.globalMatch(b.next().captured(1).remove(compared)); l.hasNext();) {
                    const QString icon = unescaped(l.next().captured(1));
                    if (icon.isEmpty())
                        continue;
                    named << icon;
                    EXPECT_TRUE(OlvoIcons::find(icon)) << path.toStdString() << ": " << icon.toStdString();
                }
        }
    }
    EXPECT_GT(named.size(), 60) << "the views were read";
}

// A symbol handed over with a screen's data shows the app's drawing when
// the set has one and its characters as text when it is a word.
TEST(OlvoIcons, ASymbolShowsTheDrawingOrItsWord)
{
    struct Case {
        const char* icon;
        bool drawn;
        const char* word;
    } cases[] = {
        {"\u2714", true, ""},
        {"\u200E\u2190", true, ""}, // a direction mark before the arrow
        {"DNS", false, "DNS"},
        {"CC", false, "CC"},
        {"HD", false, "HD"},
        {"\u200E\u221210", false, "\u200E\u221210"},
        {"?", false, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        Stage s(QByteArray("OlvoSymbol { objectName: \"symbol\"; x: 40; y: 40; size: 22; icon: \"") + c.icon + "\" }");
        ASSERT_TRUE(s.window);
        QQuickItem* symbol = s.item("symbol");
        QQuickItem* shape = s.item("symbol.icon");
        ASSERT_TRUE(symbol && shape);
        EXPECT_EQ(symbol->property("drawn").toBool(), c.drawn);
        EXPECT_EQ(shape->isVisible(), c.drawn);
        const auto texts = shownTexts(symbol);
        if (c.drawn) {
            EXPECT_TRUE(texts.empty()) << "a glyph of a font is drawn";
            EXPECT_DOUBLE_EQ(symbol->width(), 22);
        } else {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts.front()->property("text").toString(), QString::fromUtf8(c.word));
            EXPECT_GT(symbol->width(), 0);
        }
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
    }
}

// A misspelt name draws nothing and is a QML warning, which every view
// test and the end-to-end runs fail on; a word draws as itself, silently.
TEST(OlvoIcons, AMisspeltNameIsAWarningAndAWordIsNot)
{
    {
        Stage s("OlvoIcon { objectName: \"icon\"; x: 40; y: 40; icon: \"chek\" }");
        ASSERT_TRUE(s.window);
        EXPECT_FALSE(s.item("icon")->property("drawn").toBool());
        ASSERT_EQ(s.warnings.size(), 1);
        EXPECT_TRUE(s.warnings.first().contains(QStringLiteral("no icon named \"chek\""))) << s.warnings.first().toStdString();
    }
    for (const char* word : {"CC", "HD"}) {
        SCOPED_TRACE(word);
        olvotest::LogCapture log;
        Stage s(QByteArray("OlvoSymbol { objectName: \"symbol\"; x: 40; y: 40; icon: \"") + word + "\" }");
        ASSERT_TRUE(s.window);
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("no icon named")));
    }
}

// A label that carries a symbol draws it with the icon set's drawing, in
// the label's colour and size, where the text puts it; its words stay text
// and its accessible name the label itself. Letters, digits, "…" and "·"
// stay text.
TEST(OlvoIcons, ALabelDrawsItsSymbolsWithTheIcons)
{
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        L10nQml::instance().setLanguage(QString::fromLatin1(language));
        Stage s("Column { x: 20; y: 20; width: 400; spacing: 8\n"
                "  OlvoLabel { objectName: \"watch\"; width: 400; horizontalAlignment: Text.AlignLeft; color: \"#ffffff\";"
                "    font.pixelSize: 13; label: L10n.s.text(\"watchNow\") }\n"
                "  OlvoLabel { objectName: \"hint\"; width: 400; wrapMode: Text.WordWrap; horizontalAlignment: Text.AlignLeft;"
                "    color: \"#978ca8\"; font.pixelSize: 11; label: L10n.s.directed(L10n.s.text(\"dpadLibraryHint\")) }\n"
                "  OlvoLabel { objectName: \"plain\"; width: 400; horizontalAlignment: Text.AlignLeft; label: \"Syncing\u2026 \u00b7 2 \u00d7 3\" }\n"
                "}");
        ASSERT_TRUE(s.window);
        QQuickItem* watch = s.item("watch");
        QQuickItem* hint = s.item("hint");
        QQuickItem* plain = s.item("plain");
        ASSERT_TRUE(watch && hint && plain);
        for (QQuickItem* label : {watch, hint}) {
            const QString text = label->property("text").toString();
            EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::RichText));
            EXPECT_FALSE(text.contains(QChar(0x25B6)) || text.contains(QChar(0x2190)) || text.contains(QChar(0x2192))) << text.toStdString();
            EXPECT_GT(label->property("contentWidth").toDouble(), 20);
        }
        EXPECT_TRUE(watch->property("text").toString().contains(QStringLiteral("image://olvoicon/25b6/ffffffff\" width=\"13\"")));
        EXPECT_EQ(hint->property("text").toString().count(QStringLiteral("image://olvoicon/")), 2);
        EXPECT_EQ(plain->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(watch)->text(QAccessible::Name), L10nQml::instance().strings().text("watchNow"));
        EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule));
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
    }
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    // The pictures are the drawings themselves.
    OlvoGlyphImages images;
    QSize size;
    const QImage arrow = images.requestImage(QStringLiteral("2192/ffffffff"), &size, QSize(13, 13));
    EXPECT_EQ(arrow, OlvoIcons::render(QStringLiteral("\u2192"), 26, Qt::white));
    EXPECT_EQ(size, QSize(26, 26));
}

// The badge at the settings sizes and beyond: what the window shows in the
// badge's middle is the icon's own drawing, and no text item is drawn.
TEST(OlvoIcons, ABadgeShowsTheIconsDrawingAtEverySize)
{
    for (const int size : {20, 40, 44, 64}) {
        for (const char* icon : {"\u2601", "\u2630", "\u2316", "\u26D3"}) {
            SCOPED_TRACE(std::to_string(size) + " " + icon);
            Stage s(QByteArray("OlvoIconBadge { objectName: \"badge\"; x: 40; y: 40; tone: \"info\"; size: ")
                    + QByteArray::number(size) + "; icon: \"" + QByteArray(icon) + "\" }");
            ASSERT_TRUE(s.window);
            QQuickItem* badge = s.item("badge");
            QQuickItem* glyph = s.item("iconBadge.icon");
            ASSERT_TRUE(badge && glyph);
            EXPECT_TRUE(glyph->property("drawn").toBool());
            EXPECT_DOUBLE_EQ(glyph->width(), size / 2.0);
            EXPECT_TRUE(shownTexts(badge).empty()) << "a glyph of a font is drawn";

            // What the icon adds to the badge on screen, beside what its
            // drawing adds when painted on the same badge.
            const QImage shot = s.window->grabWindow();
            glyph->setVisible(false);
            ASSERT_TRUE(olvotest::waitForFrame(s.window.get()));
            const QImage bare = s.window->grabWindow();
            ASSERT_FALSE(shot.isNull() || bare.isNull());
            const QColor c = badge->property("c").value<QColor>();
            const QRectF r = glyph->mapRectToScene(QRectF(0, 0, glyph->width(), glyph->height()));
            QImage own = bare.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            {
                QPainter p(&own);
                p.translate(r.topLeft());
                OlvoIcons::paint(p, *OlvoIcons::find(QString::fromUtf8(icon)), r.width(), c, false);
            }
            const QRect box = r.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(shot.rect());
            const auto added = inkAdded(shot, bare, box);
            EXPECT_GT(std::count(added.begin(), added.end(), true), size / 4) << "the icon leaves ink";
            EXPECT_GT(overlap(added, inkAdded(own, bare, box)), 0.8);
            EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
        }
    }
}

// The back chip's arrow points back the reading way: left in English,
// right in Arabic (the drawing's ink leans to its pointing side).
TEST(OlvoIcons, TheBackArrowPointsTheReadingWay)
{
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        L10nQml::instance().setLanguage(QString::fromLatin1(language));
        Stage s("OlvoBackChip { objectName: \"chip\"; x: 40; y: 40; size: 64 }");
        ASSERT_TRUE(s.window);
        QQuickItem* arrow = s.item("backChip.icon");
        ASSERT_TRUE(arrow);
        EXPECT_EQ(arrow->property("layoutMirrored").toBool(), QString::fromLatin1(language) == QLatin1String("ar"));
        const QImage shot = s.window->grabWindow();
        const QRect box = arrow->mapRectToScene(QRectF(0, 0, arrow->width(), arrow->height())).toAlignedRect();
        // The head's column: the one with the most ink.
        int bestX = 0, best = -1;
        for (int x = box.left(); x <= box.right(); ++x) {
            int ink = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                ink += qGray(shot.pixel(x, y)) > 90;
            if (ink > best) {
                best = ink;
                bestX = x;
            }
        }
        if (QString::fromLatin1(language) == QLatin1String("ar"))
            EXPECT_GT(bestX, box.center().x()) << "the head at the right";
        else
            EXPECT_LT(bestX, box.center().x()) << "the head at the left";
    }
    L10nQml::instance().setLanguage(QStringLiteral("en"));
}

// A notice shows its icon drawn, never the icon's name as a word: the names
// the guide, catch-up and player screens pass.
TEST(OlvoIcons, ANoticeDrawsItsIconAndPrintsOnlyItsMessage)
{
    Stage s("OlvoSnackHost { }");
    ASSERT_TRUE(s.window);
    for (const char* icon : {"check", "clock", "lock_clock", "cloudOff", "linkOff", "link_off", "error", "info", "history", ""}) {
        SCOPED_TRACE(icon);
        AppSnackbar::instance().hideCurrent();
        ASSERT_TRUE(olvotest::waitUntil([] { return !AppSnackbar::instance().shown() && !AppSnackbar::instance().hiding(); }));
        showOlvoSnack(QStringLiteral("TV Guide updated"), QColor(0xA8, 0x55, 0xF7), 30'000, QString::fromLatin1(icon));
        ASSERT_TRUE(olvotest::waitUntil([] { return AppSnackbar::instance().shown(); }));
        ASSERT_TRUE(olvotest::waitForRest(s.window.get(), s.window->contentItem()));
        QQuickItem* drawn = s.item("snackIcon");
        ASSERT_TRUE(drawn);
        EXPECT_TRUE(drawn->property("drawn").toBool());
        EXPECT_GT(drawn->width(), 0);
        const auto texts = shownTexts(s.window->contentItem());
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts.front()->property("text").toString(), QStringLiteral("TV Guide updated"));
    }
    AppSnackbar::instance().hideCurrent();
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
}


// The notice host stands over the routes as the shell puts it, outside
// their mirroring: in either language its icon leads the message from the
// reading side, the message's first letter beside the icon, and the layout
// check finds nothing (an English message in Arabic as well).
TEST(OlvoIcons, ANoticeLeadsWithItsIconFromTheReadingSide)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport QtQuick.Window\nimport Olvo\n"
              "Window { width: 1280; height: 820; visible: true; color: \"#0B0812\"\n"
              "  OlvoSnackHost { }\n}\n",
              QUrl(QStringLiteral("qrc:/olvo_snack_test.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.create()));
    ASSERT_TRUE(window) << c.errorString().toStdString();
    for (const char* message : {"TV Guide updated", "تم تحديث دليل البرامج"}) {
        SCOPED_TRACE(message);
        AppSnackbar::instance().hideCurrent();
        ASSERT_TRUE(olvotest::waitUntil([] { return !AppSnackbar::instance().shown() && !AppSnackbar::instance().hiding(); }));
        showOlvoSnack(QString::fromUtf8(message), QColor(0xA8, 0x55, 0xF7), 600'000, QStringLiteral("check"));
        ASSERT_TRUE(olvotest::waitUntil([] { return AppSnackbar::instance().shown(); }));
        const bool latin = static_cast<unsigned char>(message[0]) < 0x80;
        olvotest::forEachLayoutPass(*window, [&](const olvotest::LayoutPass& pass) {
            QQuickItem* icon = olvotest::findItem(window->contentItem(), QStringLiteral("snackIcon"));
            QQuickItem* text = olvotest::findItem(window->contentItem(), QStringLiteral("snackMessage"));
            ASSERT_TRUE(icon && text);
            const QRectF i = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height()));
            const QRectF ink = text->mapRectToScene(text->boundingRect());
            const double W = window->width();
            if (pass.language == QLatin1String("ar")) {
                EXPECT_NEAR(i.right(), W - 24 - 16, 1) << "the icon at the right";
                EXPECT_NEAR(ink.right(), i.left() - 12, 2) << "the message from the icon";
            } else {
                EXPECT_NEAR(i.left(), 24 + 16, 1) << "the icon at the left";
                EXPECT_NEAR(ink.left(), i.right() + 12, 2) << "the message from the icon";
            }
            EXPECT_TRUE(olvotest::layoutSound(*window, olvotest::kEveryRule));
            if (latin == (pass.language == QLatin1String("en"))) {
                EXPECT_TRUE(olvotest::saveShot(*window, QStringLiteral("snack_notice_%1_%2.png").arg(pass.language).arg(pass.size.width())));
            }
        });
    }
    AppSnackbar::instance().hideCurrent();
}
