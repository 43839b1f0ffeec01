/*
 * Drives the shared localisation object through QML bindings and compares the results with fixed
 * texts and with the C++ accessors. Each binding test loads a small QML object into the fixture's
 * engine, switches the language from C++ and reads the same properties again, so a binding that
 * fails to re-evaluate shows its old text. The language is process-wide state, which is why the
 * fixture puts it back to English on both sides of a test.
 */
#include "l10n/l10n_qml.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace {

// Owns the engine and gathers its warnings. A failing binding does not stop a test by itself, so
// the tests with bindings end by checking that this list is empty.
struct QmlTexts : ::testing::Test {
    void SetUp() override
    {
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        // Lets "import Olvo" in the loaded snippets resolve from the compiled-in resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) {
            for (const auto& e : w)
                warnings << e.toString();
        });
    }
    // Runs after a failed ASSERT as well, so a test that stops halfway does not leave its language
    // behind.
    void TearDown() override { L10nQml::instance().setLanguage(QStringLiteral("en")); }

    // Puts the imports before the body and hands ownership of the created object to the caller. On
    // a QML error the result is null and the failure carries the component's error text.
    std::unique_ptr<QObject> load(const QByteArray& body)
    {
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Olvo\n" + body, QUrl(QStringLiteral("qrc:/l10n_test.qml")));
        std::unique_ptr<QObject> o(c.create());
        // EXPECT does not leave the function, so the callers assert on the pointer before they
        // read properties.
        EXPECT_TRUE(o) << c.errorString().toStdString();
        return o;
    }

    // Tests hold their loaded objects in local variables, which are gone before this member is
    // destroyed.
    QQmlEngine engine;
    QStringList warnings;
};

} // namespace

TEST_F(QmlTexts, BindingsFollowTheLanguage)
{
    // The object form of fill names its values, while the array of pairs fixes their order: {mb}
    // arrives with the name and is filled by the pair after it.
    auto o = load(R"(
QtObject {
    property string title: L10n.s.text("liveTv")
    property string left: L10n.s.fill("loadDownloadingMb", { name: "Movies", mb: 3 })
    property string ordered: L10n.s.fill("loadDownloadingMb", [["name", "{mb}"], ["mb", "2.5"]])
    property string missing: L10n.s.text("noSuchKey")
    property bool rtl: L10n.rightToLeft
    property string lang: L10n.language
    property string label: L10n.nativeLanguageLabel("no")
    property QtObject self: L10n
}
)");
    ASSERT_TRUE(o);
    // QML sees the very object that C++ holds, so a setLanguage call made in C++ reaches the
    // bindings.
    EXPECT_EQ(o->property("self").value<QObject*>(), &L10nQml::instance());
    EXPECT_EQ(o->property("title").toString(), QStringLiteral("Live TV"));
    // The number 3 from JavaScript is written as "3", with no decimals added.
    EXPECT_EQ(o->property("left").toString(), QStringLiteral("Loading your Movies… 2/2 (3 MB)"));
    EXPECT_EQ(o->property("ordered").toString(), QStringLiteral("Loading your 2.5… 2/2 (2.5 MB)"));
    EXPECT_EQ(o->property("missing").toString(), QStringLiteral("noSuchKey"));
    EXPECT_FALSE(o->property("rtl").toBool());
    EXPECT_EQ(o->property("label").toString(), QStringLiteral("Norsk"));

    // Nothing is reloaded here; the properties change only because their bindings run again.
    L10nQml::instance().setLanguage(QStringLiteral("de"));
    EXPECT_EQ(o->property("title").toString(), QStringLiteral("Live-TV"));
    // German puts the name first, so this also shows that the template was replaced and not just
    // the words around it.
    EXPECT_EQ(o->property("left").toString(), QStringLiteral("Movies wird geladen… 2/2 (3 MB)"));
    EXPECT_EQ(o->property("lang").toString(), QStringLiteral("de"));

    L10nQml::instance().setLanguage(QStringLiteral("ar"));
    EXPECT_TRUE(o->property("rtl").toBool());
    EXPECT_EQ(L10nQml::instance().layoutDirection(), Qt::RightToLeft);

    L10nQml::instance().setLanguage(QStringLiteral("no"));
    // The alias "no" is reported under its table's code, "nb".
    EXPECT_EQ(o->property("lang").toString(), QStringLiteral("nb"));
    EXPECT_EQ(o->property("title").toString(), QStringLiteral("Direkte-TV"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(QmlTexts, LanguageChangeSignalsOnlyOnARealChange)
{
    int changes = 0;
    // The lambda refers to a local counter, so the connection must be gone before the test
    // returns.
    QObject::connect(&L10nQml::instance(), &L10nQml::languageChanged, [&] { ++changes; });
    L10nQml::instance().setLanguage(QStringLiteral("fi"));
    L10nQml::instance().setLanguage(QStringLiteral("fi"));
    L10nQml::instance().setLanguage(QStringLiteral("nb"));
    L10nQml::instance().setLanguage(QStringLiteral("no"));
    // Starting from English, fi counts once, the repeated fi not at all, nb once, and no is the
    // same language as nb: two changes.
    EXPECT_EQ(changes, 2);
    // An unknown code shows English but keeps the asked code.
    L10nQml::instance().setLanguage(QStringLiteral("pt"));
    EXPECT_EQ(L10nQml::instance().text(QStringLiteral("liveTv")), QStringLiteral("Live TV"));
    // The lambda has no receiver object to name, so the call drops all connections of this signal.
    // It has to come before TearDown switches the language again.
    QObject::disconnect(&L10nQml::instance(), &L10nQml::languageChanged, nullptr, nullptr);
}

// QML's fill gives the texts of the C++ accessors: two-digit minutes,
// signs and the isolated name.
TEST_F(QmlTexts, FillFormatsLikeTheAccessors)
{
    auto o = load(R"(
QtObject {
    property string hrMin: L10n.s.fill("homeHrMinLeft", { h: 1, m: 5 })
    property string subHours: L10n.s.fill("subTimeLeftHours", { h: 3, m: 7 })
    property string shift: L10n.s.fill("catchupShiftValue", { h: 2 })
    property string clock: L10n.s.fill("connClockOff", { m: -4 })
    property string similar: L10n.s.fill("favSimilarConfirmBody", { name: "قناة 1" })
}
)");
    ASSERT_TRUE(o);
    // One left-to-right and one right-to-left language, both read through the bindings loaded once
    // above.
    for (const char* lang : {"en", "ar"}) {
        L10nQml::instance().setLanguage(QString::fromLatin1(lang));
        // Fetched after the switch, so the accessors below speak the same language as the
        // bindings.
        const AppLocalizations& l = L10nQml::instance().strings();
        SCOPED_TRACE(lang);
        EXPECT_EQ(o->property("hrMin").toString(), l.homeHrMinLeft(1, 5));
        // Equality alone would also hold if both sides lost the leading zero, so the padded minute
        // is checked on its own.
        EXPECT_TRUE(o->property("hrMin").toString().contains(QStringLiteral("05")));
        EXPECT_EQ(o->property("subHours").toString(), l.subTimeLeftHours(3, 7));
        EXPECT_EQ(o->property("shift").toString(), l.catchupShiftValue(2));
        EXPECT_EQ(o->property("clock").toString(), l.connClockOff(-4));
        EXPECT_EQ(o->property("similar").toString(), l.favSimilarConfirmBody(QStringLiteral("قناة 1")));
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// QML isolates and directs with the C++ helpers, and a directed binding
// follows a language switch.
TEST_F(QmlTexts, IsolatedAndDirectedTextsFollowTheLanguage)
{
    // The custom delimiter is needed because the body contains a closing parenthesis followed by a
    // quote, which would end a plain raw string.
    auto o = load(R"qml(
QtObject {
    property string name: L10n.isolated("Sport TV (HD)")
    property string hint: L10n.s.directed("OK: " + L10n.isolated("x"))
}
)qml");
    ASSERT_TRUE(o);
    // U+2068 and U+2069 open and close a directional isolate, which keeps the name from disturbing
    // the text around it.
    EXPECT_EQ(o->property("name").toString(), QStringLiteral("\u2068Sport TV (HD)\u2069"));
    EXPECT_EQ(o->property("hint").toString(), QStringLiteral("OK: \u2068x\u2069")) << "reads left to right already";
    L10nQml::instance().setLanguage(QStringLiteral("ar"));
    // The text starts with Latin letters, so in Arabic a right-to-left mark (U+200F) is put in
    // front; the isolate inside stays as it was.
    EXPECT_EQ(o->property("hint").toString(), QStringLiteral("\u200FOK: \u2068x\u2069"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}
