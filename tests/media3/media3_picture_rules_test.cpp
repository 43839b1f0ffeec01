// How a native picture fills the screen and how subtitles are cut, turned
// and sized: fit modes and their stored choice, the surface rectangle, the
// cue lines, their direction and the font sizes.
#include "media3/media3_fit.h"
#include "media3/media3_subtitles.h"

#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <coroutine>
#include <limits>

TEST(FitPolicy, ParseCycleAndAuto)
{
    // Parsing trims blanks but does not fold case: " cover " is read, while "Cover" falls back to
    // auto like unknown or empty text.
    const std::pair<const char*, FitMode> parsed[] = {
        {" cover ", FitMode::cover}, {"contain", FitMode::contain}, {"fill", FitMode::fill}, {"auto", FitMode::auto_},
        {"Cover", FitMode::auto_},   {"stretch", FitMode::auto_},   {"", FitMode::auto_},
    };
    for (const auto& [text, mode] : parsed)
        EXPECT_EQ(FitPolicy::parse(QString::fromLatin1(text)), mode) << text;
    // Four steps from auto must end on auto again, so the last entry proves that the cycle closes.
    // The assignment inside name() moves m on for the next round.
    FitMode m = FitMode::auto_;
    QStringList cycle;
    for (int i = 0; i < 4; ++i)
        cycle << FitPolicy::name(m = FitPolicy::next(m));
    EXPECT_EQ(cycle, (QStringList{"contain", "cover", "fill", "auto"}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QSizeF screen;
        std::optional<QSizeF> video;
        BoxFit want;
    };
    // Auto divides the larger aspect ratio by the smaller one. 1920x1200 is 1.6 and 1920x1080 is
    // 1.778, a spread of 1.111, so the small overlap is cropped away. The limit of 1.12 itself
    // still gives cover, and 1.121 gives contain. Without a usable spread (missing, zero, NaN or
    // infinite size) the answer is contain, which crops nothing.
    const Case cases[] = {
        {"16:9 on 16:10 (1.111)", {1920, 1200}, QSizeF(1920, 1080), BoxFit::cover},
        {"4:3 on 16:9 (1.333)", {1920, 1080}, QSizeF(1440, 1080), BoxFit::contain},
        {"exactly 1.12", {1120, 1000}, QSizeF(1000, 1000), BoxFit::cover},
        {"just over 1.12", {1121, 1000}, QSizeF(1000, 1000), BoxFit::contain},
        {"no video size", {1920, 1080}, std::nullopt, BoxFit::contain},
        {"zero height", {1920, 1080}, QSizeF(1920, 0), BoxFit::contain},
        {"not a number", {1920, 1080}, QSizeF(nan, 1080), BoxFit::contain},
        {"infinite screen", {inf, 1080}, QSizeF(1920, 1080), BoxFit::contain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitPolicy::resolve(FitMode::auto_, c.screen, c.video), c.want) << c.name;
    // An explicit mode skips the spread, so fill needs no video size. The next check uses the
    // sizes for which auto picks cover, and contain must still hold.
    EXPECT_EQ(FitPolicy::resolve(FitMode::fill, {1920, 1080}, std::nullopt), BoxFit::fill);
    EXPECT_EQ(FitPolicy::resolve(FitMode::contain, {1920, 1200}, QSizeF(1920, 1080)), BoxFit::contain);
    EXPECT_NEAR(*FitPolicy::aspectSpread({1920, 1200}, QSizeF(1920, 1080)), 1.1111, 1e-4);
}

TEST(FitPolicy, SurfaceRect)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        BoxFit fit;
        QSizeF area, video;
        QRectF want;
    };
    // The picture is scaled and then centred. For a 100x100 video in 1000x500, cover takes the
    // larger factor 10, giving 1000x1000 with its top at (500 - 1000) / 2 = -250. Contain takes
    // the factor 5, giving 500x500 with its left edge at 250. Without a video size the whole area
    // is used, and an infinite width becomes 0 while the finite height stays.
    const Case cases[] = {
        {"cover reaches past the area", BoxFit::cover, {1000, 500}, {100, 100}, QRectF(QPointF(0, -250), QPointF(1000, 750))},
        {"contain bars the sides", BoxFit::contain, {1000, 500}, {100, 100}, QRectF(250, 0, 500, 500)},
        {"fill is the area", BoxFit::fill, {1000, 500}, {100, 100}, QRectF(0, 0, 1000, 500)},
        {"fit width", BoxFit::fitWidth, {1000, 500}, {100, 100}, QRectF(0, -250, 1000, 1000)},
        {"scale down never grows", BoxFit::scaleDown, {1000, 500}, {100, 100}, QRectF(450, 200, 100, 100)},
        {"no video size", BoxFit::contain, {1000, 500}, {0, 0}, QRectF(0, 0, 1000, 500)},
        {"infinite area", BoxFit::cover, {inf, 500}, {100, 100}, QRectF(0, 0, 0, 500)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(surfaceRect(c.fit, c.area, c.video), c.want) << c.name;
}

namespace {

// A reader the test releases by hand, to save while the first load waits.
struct GatedReader {
    std::optional<QString> value;
    // Once true, a read that starts later passes straight through without suspending.
    bool released = false;
    // Room for one suspended read, empty while none waits.
    std::coroutine_handle<> waiting;
    struct Wait {
        GatedReader* g;
        bool await_ready() const noexcept { return g->released; }
        // Parks the coroutine in the reader, which therefore has to outlive the read.
        void await_suspend(std::coroutine_handle<> h) { g->waiting = h; }
        void await_resume() const noexcept {}
    };
    QCoro::Task<std::optional<QString>> read()
    {
        co_await Wait{this};
        // Copied after the wait, so the answer is the value at release and not the one at the
        // call.
        auto copy = value;
        co_return copy;
    }
    void release()
    {
        // Set before the resume, because the resumed code runs inside this call and may read
        // again.
        released = true;
        // The handle is cleared before it is resumed, so a second release cannot resume the same
        // coroutine twice.
        if (waiting)
            std::exchange(waiting, {}).resume();
    }
};

// FitPrefs is reached through static calls and outlives a test, so the fixture clears it on both
// sides and gives it fresh storage in between.
class FitPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FitPrefs::reset();
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.json"));
        storage = std::make_unique<StorageService>(prefs.get());
        FitPrefs::install(storage.get());
    }
    void TearDown() override
    {
        FitPrefs::reset();
        // The storage dies with the fixture right after this, so the static side must let go of
        // its pointer first.
        FitPrefs::install(nullptr);
    }
    // Members are destroyed in reverse order: the storage before the prefs it points to, and both
    // before the directory that holds the file.
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StorageService> storage;
};

} // namespace

TEST_F(FitPrefsTest, LoadsTheStoredModeAndStoresChanges)
{
    prefs->setString("fast_fit_pref", " cover ");
    // Until a load has run, the current mode is auto even though another one is stored.
    EXPECT_EQ(FitPrefs::current(), FitMode::auto_);
    EXPECT_EQ(olvotest::run(FitPrefs::ensureLoaded()), FitMode::cover);
    EXPECT_TRUE(FitPrefs::loaded());
    FitPrefs::save(FitMode::fill);
    EXPECT_EQ(FitPrefs::current(), FitMode::fill);
    // The new mode is current at once, but the stored text may follow later, hence the wait.
    ASSERT_TRUE(olvotest::waitUntil([&] { return prefs->getString("fast_fit_pref") == std::optional<QString>("fill"); }));

    // Reset drops the loaded choice; otherwise fill would still be the answer below.
    FitPrefs::reset();
    prefs->setString("fast_fit_pref", "Stretch");
    EXPECT_EQ(olvotest::run(FitPrefs::ensureLoaded()), FitMode::auto_) << "unknown text reads as auto";
}

TEST_F(FitPrefsTest, SaveDuringTheLoadWins)
{
    GatedReader reader;
    reader.value = QStringLiteral("contain");
    FitPrefs::setReader([&reader] { return reader.read(); });
    std::optional<FitMode> loaded;
    // The target is passed as a parameter because parameters are copied into the coroutine frame,
    // while captures stay in the lambda object.
    auto load = [](std::optional<FitMode>* out) -> QCoro::Task<void> { *out = co_await FitPrefs::ensureLoaded(); };
    load(&loaded);
    EXPECT_FALSE(loaded);
    // The load is now suspended in the reader. Its "contain" arrives after this save and must not
    // replace the newer choice, neither in the load's own answer nor in the current mode.
    FitPrefs::save(FitMode::cover);
    reader.release();
    ASSERT_TRUE(olvotest::waitUntil([&] { return loaded.has_value(); }));
    EXPECT_EQ(*loaded, FitMode::cover);
    EXPECT_EQ(FitPrefs::current(), FitMode::cover);
}

TEST(SubtitleText, LinesOfACue)
{
    const QString rlm = QString(QChar(0x200F));
    const QString alm = QString(QChar(0x061C));
    struct Case {
        const char* name;
        QString cue;
        QStringList want;
    };
    // Direction marks count as blank when a line is judged empty, so a line of marks and spaces
    // uses up none of the four places.
    const Case cases[] = {
        {"trimmed, empties dropped", "  Hello \n\n  world  ", {"Hello", "world"}},
        {"mark-only lines dropped", rlm + " " + alm + "\n" + QString(QChar(0x2066)) + "\nText", {"Text"}},
        {"only marks: nothing", rlm + "\n \n" + QString(QChar(0x200E)), {}},
        {"six lines: the first four", "1\n2\n3\n4\n5\n6", {"1", "2", "3", "4"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubtitleText::lines(c.cue), c.want) << c.name;

    // The 480-unit cut never splits a surrogate pair.
    const QString face = QString::fromUtf8("😀");
    // The face takes two UTF-16 units, at 479 and 480, so a cut after 480 units would keep half of
    // it. The line ends at 479 instead.
    QString cue = QString(479, QLatin1Char('a')) + face + QString(519, QLatin1Char('b'));
    ASSERT_TRUE(cue.at(479).isHighSurrogate());
    QStringList lines = SubtitleText::lines(cue);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].size(), 479);
    // One letter fewer puts the pair at 478 and 479, so it fits whole within the 480 units.
    cue = QString(478, QLatin1Char('a')) + face + QString(520, QLatin1Char('b'));
    lines = SubtitleText::lines(cue);
    EXPECT_EQ(lines[0].size(), 480);
    EXPECT_TRUE(lines[0].endsWith(face));
}

TEST(SubtitleText, LineDirection)
{
    struct Case {
        const char* name;
        QString line;
        bool rtl;
    };
    // The first strongly directed character decides. Digits, punctuation and emoji are passed
    // over, Arabic-Indic digits included, and an invisible mark counts as strong, so an LRM turns
    // a Hebrew line left to right. With no strong character the line is left to right.
    const Case cases[] = {
        {"Arabic", QString::fromUtf8("مرحبا بالعالم"), true},
        {"digits then Hebrew", QString::fromUtf8("12 שלום"), true},
        {"digits then Latin", "12 hello", false},
        {"LRM ahead of Hebrew", QString(QChar(0x200E)) + QString::fromUtf8("שלום"), false},
        {"RLM ahead of Latin", QString(QChar(0x200F)) + "hello", true},
        {"Arabic letter mark", QString(QChar(0x061C)) + "x", true},
        {"punctuation alone", "... !? -- 42", false},
        {"Arabic-Indic digits then Latin", QString::fromUtf8("١٢٣ ok"), false},
        {"emoji then Arabic", QString::fromUtf8("😀 سلام"), true},
        {"presentation forms", QString(QChar(0xFEF5)), true},
        {"empty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubtitleText::isRtlLine(c.line), c.rtl) << c.name;
}

TEST(SubtitleLayout, FontSizesAndPlacement)
{
    // The size grows with the height and is held between 16 and 60. Medium is 0.038 of it: 1080
    // gives 41.04, while 2160 would give 82.08 and is cut to 60. At a height of 300 medium would
    // be 11.4 and is raised to 16.
    EXPECT_DOUBLE_EQ(SubtitleLayoutPolicy::fontPx(SubtitleSize::medium, 1080), 41.04);
    EXPECT_DOUBLE_EQ(SubtitleLayoutPolicy::fontPx(SubtitleSize::small, 720), 21.6);
    EXPECT_DOUBLE_EQ(SubtitleLayoutPolicy::fontPx(SubtitleSize::medium, 720), 27.36);
    EXPECT_DOUBLE_EQ(SubtitleLayoutPolicy::fontPx(SubtitleSize::medium, 2160), 60) << "clamped";
    EXPECT_DOUBLE_EQ(SubtitleLayoutPolicy::fontPx(SubtitleSize::large, 1400), 60);
    for (SubtitleSize s : {SubtitleSize::small, SubtitleSize::medium, SubtitleSize::large})
        EXPECT_DOUBLE_EQ(SubtitleLayoutPolicy::fontPx(s, 300), 16);
    EXPECT_EQ(SubtitleLayoutPolicy::sampleFontPx(SubtitleSize::small), 18);
    EXPECT_EQ(SubtitleLayoutPolicy::sampleFontPx(SubtitleSize::medium), 22);
    EXPECT_EQ(SubtitleLayoutPolicy::sampleFontPx(SubtitleSize::large), 30);

    // The lift is passed in both calls but counts only when the flag is set. At rest the bottom
    // inset is 0.055 of the height, 59.4 for 1080.
    const SubtitleBlockPlacement rest = subtitlePlacement(1920, 1080, 0, 0, 0, false, 174);
    const SubtitleBlockPlacement lifted = subtitlePlacement(1920, 1080, 0, 0, 0, true, 174);
    EXPECT_DOUBLE_EQ(lifted.bottomInset - rest.bottomInset, 174) << "lifted by exactly the amount";
    EXPECT_DOUBLE_EQ(rest.bottomInset, 59.4);
    EXPECT_DOUBLE_EQ(subtitlePlacement(1920, 1080, 0, 0, 80, false, 0).bottomInset, 80) << "a larger safe inset wins";
    // The side inset is the largest of the left and right safe insets and 0.06 of the width, so
    // 200 beats both 30 and 115.2.
    EXPECT_DOUBLE_EQ(subtitlePlacement(1920, 1080, 30, 200, 0, false, 0).sideInset, 200);
    EXPECT_DOUBLE_EQ(rest.sideInset, 115.2);
    EXPECT_DOUBLE_EQ(rest.maxWidth, 1536);
    // The width limit is 0.8 of the screen, 1536 for 1920. Here that would be 160, and the floor
    // of 240 wins although it is wider than the screen.
    EXPECT_DOUBLE_EQ(subtitlePlacement(200, 300, 0, 0, 0, false, 0).maxWidth, 240);
}
