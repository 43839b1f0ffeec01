// The player's tracks on a scripted engine and virtual time: the track
// picker's rows and picks, the quality picker and its reopen, and the audio
// and subtitle memories as the player applies and records them.
#include "screens/mpv_player_engine.h"
#include "screens/player_screen.h"

#include "fake_player_engine.h"
#include "services/audio_prefs.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "services/subtitle_prefs.h"
#include "utils/audio_memory_policy.h"
#include "services/audio_title_key.h"
#include "utils/engine_health_policy.h"
#include "utils/tv_remote_keys.h"

#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace olvotest;

// Readable texts in failures.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

EngineTrack track(const QString& id, const QString& type, const QString& lang, const QString& title = {}, bool isDefault = false,
                  bool selected = false, int channels = 2)
{
    EngineTrack t;
    t.id = id;
    t.type = type;
    t.lang = lang;
    t.title = title;
    t.isDefault = isDefault;
    t.selected = selected;
    t.channels = type == "audio" ? channels : 0;
    t.codec = type == "sub" ? "subrip" : QString();
    return t;
}

// The tracks of the sample film: English plays, French and a 5.1 French
// beside a commentary and a mixed label; four text subtitles, none shown.
QList<EngineTrack> filmTracks()
{
    return {
        track("1", "video", {}, {}, true, true, 0),
        track("1", "audio", "eng", {}, true, true),
        track("2", "audio", "fra"),
        track("3", "audio", "fra", "Surround 5.1", false, false, 6),
        track("4", "audio", "eng", "Director commentary"),
        track("5", "audio", "und", "English / Deutsch"),
        track("1", "sub", "eng"),
        track("2", "sub", "fra", "Forced"),
        track("3", "sub", "fra"),
        track("4", "sub", {}),
    };
}

// The engine lock as the gate sees it: free, or held until `freeAt`.
class ScriptedLock final : public EngineLockProbe {
public:
    explicit ScriptedLock(VirtualTime& vt) : _vt(vt) {}
    bool held = false;
    qint64 freeAt = -1;

    QCoro::Task<LockProbeResult> tryEmpty(int limitMs) override
    {
        const qint64 start = _vt.now();
        if (!held || (freeAt >= 0 && freeAt <= start))
            co_return LockProbeResult::free;
        if (freeAt >= 0 && freeAt < start + limitMs) {
            co_await _vt.sleep(int(freeAt - start));
            co_return LockProbeResult::free;
        }
        co_await _vt.sleep(limitMs);
        co_return LockProbeResult::held;
    }

private:
    VirtualTime& _vt;
};

class PlayerTracksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlayerEngineGate::install(&lock, &vt);
        Clock::install(&vt);
        prefs.setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(&prefs);
        StorageService::installInstance(storage.get());
        AudioPrefs::reset();
        AudioPrefs::install(storage.get(), [](int, std::function<void()>) { return std::function<void()>([] {}); });
        SubtitlePrefs::reset();
        SubtitlePrefs::install(storage.get());
        guard.init();
    }
    void TearDown() override
    {
        ctl.reset();
        vt.advance(60000);
        AudioPrefs::reset();
        AudioPrefs::install(nullptr);
        SubtitlePrefs::reset();
        SubtitlePrefs::install(nullptr);
        PlayerEngineGate::install(nullptr, nullptr);
        StorageService::installInstance(nullptr);
        Clock::install(nullptr);
    }

    PlayerController& open(const QString& type, const QString& title, const QString& id = "m1", const QString& quality = "auto")
    {
        ctl = std::make_unique<PlayerController>();
        PlayerController::Deps d;
        d.createEngine = [this](PlayerEngineConfig) -> QCoro::Task<std::shared_ptr<PlayerEngine>> {
            // (Read everything before a pause: the lambda may be gone after it.)
            auto* list = &engines;
            auto hold = factoryHold;
            const QList<EngineTrack> seeded = seedTracks;
            if (hold) {
                Hold::Awaiter aw{hold};
                co_await aw;
            }
            auto e = std::make_shared<FakePlayerEngine>();
            e->trackList = seeded;
            list->push_back(e);
            co_return e;
        };
        d.timers = &vt;
        d.clock = &vt;
        d.guard = &guard;
        d.qualityPref = [quality] { return quality; };
        d.hlsBitrateFor = [](const QString& q) { return q == "low" ? QStringLiteral("min") : q == "medium" ? QStringLiteral("8000000") : QStringLiteral("max"); };
        d.log = [this](const QString& line) { logs << line; };
        d.notice = [](const QString&) {};
        d.snack = [this](const QString& text, int ms) { snacks << text + "@" + QString::number(ms); };
        ctl->setDeps(d);
        const QString url = type == "live" ? "http://h.test/live/u/p/" + id + ".ts" : "http://h.test/movie/u/p/" + id + ".mkv";
        ctl->setArgs(url, title, type, {}, {}, id, {}, "General");
        ctl->start();
        QCoreApplication::processEvents();
        return *ctl;
    }
    FakePlayerEngine& engine() { return *engines.back(); }
    QStringList trackProps() const
    {
        QStringList out;
        for (const QString& p : engines.back()->properties)
            if (p.startsWith("aid=") || p.startsWith("sid="))
                out << p;
        return out;
    }
    // The rows as "kind:label" with a "*" on the checked ones.
    QStringList rows() const
    {
        QStringList out;
        for (const QVariant& v : ctl->trackRows()) {
            const QVariantMap m = v.toMap();
            out << m["kind"].toString() + ":" + m["label"].toString() + (m["selected"].toBool() ? "*" : "");
        }
        return out;
    }
    static qint64 nextEpoch()
    {
        static qint64 epoch = 1'900'000'000'000LL;
        return epoch += 100'000'000LL;
    }

    VirtualTime vt{nextEpoch()};
    ScriptedLock lock{vt};
    std::shared_ptr<Hold> factoryHold;
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService service{&prefs, &vt};
    ParentalGuard guard{&service, &vt};
    std::unique_ptr<StorageService> storage;
    std::vector<std::shared_ptr<FakePlayerEngine>> engines;
    QList<EngineTrack> seedTracks;
    std::unique_ptr<PlayerController> ctl;
    QStringList logs;
    QStringList snacks;
};

TEST(PlayerTrackLabels, TitleThenLanguageInParenthesesElseTheFallback)
{
    struct Case {
        std::optional<QString> title, lang;
        const char* fallback;
        const char* label;
    };
    const Case cases[] = {
        {"Director", "eng", "Audio", "Director (eng)"},
        {std::nullopt, "fr", "Audio", "(fr)"},
        {"  Main mix ", "  ", "Audio", "Main mix"},
        {"Commentary", "und", "Audio", "Commentary"},
        {"   ", "und", "Subtitle", "Subtitle"},
        {std::nullopt, std::nullopt, "Audio", "Audio"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerController::labelFor(c.title, c.lang, c.fallback), c.label) << c.label;
}

TEST(PlayerEngineTrackList, TheEnginesListReadsAsTracksWithTheirChannelCounts)
{
    const QVariantList list = {
        QVariantMap{{"id", 1}, {"type", "video"}, {"selected", true}, {"demux-h", 180}, {"codec", "h264"}},
        QVariantMap{{"id", 1}, {"type", "audio"}, {"lang", "eng"}, {"default", true}, {"audio-channels", 6}, {"demux-channel-count", 2}},
        QVariantMap{{"id", 2}, {"type", "audio"}, {"lang", "fra"}, {"title", "Stereo"}, {"demux-channel-count", 2}},
        QVariantMap{{"id", 3}, {"type", "audio"}},
        QVariantMap{{"id", 2}, {"type", "sub"}, {"lang", "fra"}, {"image", true}, {"codec", "hdmv_pgs_subtitle"}},
        QVariantMap{{"type", "sub"}}, // no id: not a track
    };
    const QList<EngineTrack> tracks = MpvPlayerEngine::tracksFrom(list);
    ASSERT_EQ(tracks.size(), 5);
    EXPECT_EQ(tracks[0].height, 180);
    EXPECT_TRUE(tracks[0].selected);
    EXPECT_EQ(tracks[1].channels, 6); // the decoder's count first
    EXPECT_TRUE(tracks[1].isDefault);
    EXPECT_EQ(tracks[2].channels, 2); // else the container's
    EXPECT_EQ(tracks[2].title, "Stereo");
    EXPECT_EQ(tracks[3].channels, 0);
    EXPECT_EQ(tracks[3].id, "3");
    EXPECT_TRUE(tracks[4].image);
    EXPECT_EQ(tracks[4].codec, "hdmv_pgs_subtitle");
}

TEST_F(PlayerTracksTest, ThePickerListsEveryRealTrackInOrderAndNeverChecksOff)
{
    seedTracks = filmTracks();
    seedTracks.prepend(track("no", "sub", {})); // pseudo tracks never show
    seedTracks.prepend(track("auto", "audio", {}));
    open("movie", "The Film (1999)");
    ctl->showTrackPicker();
    ASSERT_TRUE(ctl->trackPickerOpen());
    EXPECT_EQ(rows(), QStringList({"header:Audio", "audio:(eng)*", "audio:(fra)", "audio:Surround 5.1 (fra)",
                                   "audio:Director commentary (eng)", "audio:English / Deutsch", "header:Subtitles", "off:Off" /* subtitles are off */,
                                   "sub:(eng)", "sub:Forced (fra)", "sub:(fra)", "sub:Subtitle"}));
    // The pickable rows are numbered from the top, headers left out.
    QList<int> orders;
    for (const QVariant& v : ctl->trackRows())
        orders << v.toMap()["order"].toInt();
    EXPECT_EQ(orders, QList<int>({-1, 0, 1, 2, 3, 4, -1, 5, 6, 7, 8, 9}));
    ctl->dismissPicker();
    EXPECT_FALSE(ctl->trackPickerOpen());
    EXPECT_TRUE(trackProps() == QStringList{"sid=auto"}) << trackProps().join(' ').toStdString();

    // One audio track with subtitles still lists its Audio row.
    engine().setTracks({track("1", "audio", "eng", {}, true, true), track("1", "sub", "eng", {}, false, true)});
    ctl->showTrackPicker();
    EXPECT_EQ(rows(), QStringList({"header:Audio", "audio:(eng)*", "header:Subtitles", "off:Off", "sub:(eng)*"}));
}

TEST_F(PlayerTracksTest, WithoutAlternateTracksTheNoticeShowsInsteadOfThePicker)
{
    seedTracks = {track("1", "video", {})};
    open("movie", "The Film (1999)");
    ctl->showTrackPicker();
    EXPECT_FALSE(ctl->trackPickerOpen());
    EXPECT_EQ(snacks, QStringList{"No alternate tracks available@4000"});
    // A live channel has no track picker.
    seedTracks = filmTracks();
    open("live", "News 1", "1004");
    ctl->showTrackPicker();
    EXPECT_FALSE(ctl->trackPickerOpen());
}

TEST_F(PlayerTracksTest, PicksCloseThePickerThenRememberAndSwitch)
{
    seedTracks = filmTracks();
    open("movie", "The Film (1999)");
    const auto key = AudioTitleKey::of("The Film (1999)", "movie");

    ctl->showTrackPicker();
    ctl->pickTrackRow(2); // Surround 5.1 (fra)
    EXPECT_FALSE(ctl->trackPickerOpen());
    EXPECT_EQ(trackProps().last(), "aid=3");
    ASSERT_TRUE(AudioPrefs::lookup(key).has_value());
    EXPECT_EQ(AudioPrefs::lookup(key)->language, "fr");
    EXPECT_EQ(AudioPrefs::lookup(key)->labelKey, AudioLanguages::labelKey("Surround 5.1"));
    EXPECT_EQ(ctl->audioPickId(), "3");

    // A commentary is switched to but never remembered.
    ctl->showTrackPicker();
    ctl->pickTrackRow(3);
    EXPECT_EQ(trackProps().last(), "aid=4");
    EXPECT_EQ(AudioPrefs::lookup(key)->language, "fr");

    ctl->showTrackPicker();
    ctl->pickTrackRow(8); // "fra" text
    EXPECT_EQ(trackProps().last(), "sid=3");
    EXPECT_EQ(SubtitlePrefs::language(), "fr");
    EXPECT_EQ(storage->getSubLang(), "fr");

    // Off forgets the language and stays off for this screen's reopens.
    ctl->showTrackPicker();
    EXPECT_EQ(rows()[7], "off:Off");
    ctl->pickTrackRow(5);
    EXPECT_EQ(trackProps().last(), "sid=no");
    EXPECT_FALSE(ctl->subtitlesOn());
    EXPECT_EQ(SubtitlePrefs::language(), "");
    ctl->retry();
    QCoreApplication::processEvents();
    EXPECT_EQ(trackProps().last(), "sid=no");

    // A subtitle of unknown language is shown but leaves the memory alone.
    SubtitlePrefs::rememberLanguage("de");
    ctl->showTrackPicker();
    ctl->pickTrackRow(9);
    EXPECT_EQ(trackProps().last(), "sid=4");
    EXPECT_EQ(SubtitlePrefs::language(), "de");
}

TEST_F(PlayerTracksTest, AFailedTrackSwitchIsLoggedAndGoesNoFurther)
{
    seedTracks = filmTracks();
    open("movie", "The Film (1999)");
    engine().throwOn << "aid";
    engine().refuse << "sid";
    ctl->showTrackPicker();
    EXPECT_NO_THROW(ctl->pickTrackRow(1));
    ctl->showTrackPicker();
    EXPECT_NO_THROW(ctl->pickTrackRow(6));
    QCoreApplication::processEvents();
    EXPECT_EQ(logs.filter("track switch failed").size(), 2) << logs.join('\n').toStdString();
    EXPECT_TRUE(logs.filter("track switch failed: aid=2: engine refused aid").size() == 1);
    // The pick is remembered all the same.
    EXPECT_EQ(ctl->audioPickId(), "2");
    EXPECT_EQ(SubtitlePrefs::language(), "en");
}

TEST_F(PlayerTracksTest, BackClosesAnOpenPickerBeforeTheScreen)
{
    seedTracks = filmTracks();
    open("movie", "The Film (1999)");
    engine().play(30, 180);
    ctl->showTrackPicker();
    EXPECT_TRUE(ctl->onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Right)));
    EXPECT_EQ(ctl->controlCursor(), -1); // keys the picker leaves do not reach the bars
    EXPECT_TRUE(ctl->onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Escape)));
    EXPECT_FALSE(ctl->trackPickerOpen());
    EXPECT_FALSE(ctl->exiting());
    // Leaving with a picker open closes it with the screen.
    ctl->showQualityPicker();
    ctl->exitPlayer();
    EXPECT_FALSE(ctl->qualityPickerOpen());
}

TEST_F(PlayerTracksTest, TheBarsButtonsAndTheQualityCursorOpenThePickers)
{
    seedTracks = filmTracks();
    open("movie", "The Film (1999)");
    engine().play(30, 180);
    ctl->toggleSubtitles();
    EXPECT_TRUE(ctl->trackPickerOpen());
    ctl->dismissPicker();
    ctl->pressQuality(); // one rendition
    EXPECT_FALSE(ctl->qualityPickerOpen());
    EXPECT_EQ(snacks, QStringList{"This channel has a single quality@2000"});

    seedTracks << track("2", "video", {});
    open("live", "News 1", "1004");
    engine().play(5, 0);
    ctl->toggleSubtitles();
    EXPECT_FALSE(ctl->trackPickerOpen());
    ctl->pressQuality();
    EXPECT_TRUE(ctl->qualityPickerOpen());
    ctl->dismissPicker();
    // The top bar's cursor: Right to Quality, then OK.
    for (int i = 0; i < 4; ++i)
        ctl->onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Right));
    ASSERT_EQ(ctl->controlCursor(), 3);
    ctl->onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return));
    EXPECT_TRUE(ctl->qualityPickerOpen());
}

TEST_F(PlayerTracksTest, AQualityPickReopensOnceAndAFilmContinuesWhereItWas)
{
    seedTracks = {track("1", "video", {}), track("2", "video", {}), track("1", "audio", "eng", {}, true, true)};
    open("movie", "The Film (1999)");
    engine().play(42, 60);
    vt.advance(1000);
    ASSERT_TRUE(ctl->adaptive());
    ctl->onQualityPressed();
    ASSERT_TRUE(ctl->qualityPickerOpen());
    QStringList marks;
    for (const QVariant& v : ctl->qualityRows()) {
        const QVariantMap m = v.toMap();
        marks << m["label"].toString() + "|" + m["hint"].toString() + (m["selected"].toBool() ? "*" : "");
    }
    EXPECT_EQ(marks, QStringList({"Auto|Best for your device*", "High|Up to 4K — strong devices", "Medium|Up to 1080p", "Low|Lowest — save data"}));

    // The current quality: nothing happens.
    ctl->pickQualityRow(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ctl->qualityPickerOpen());
    EXPECT_EQ(engine().openedUrls.size(), 1);
    EXPECT_FALSE(prefs.contains("quality_pref"));

    // Another one: stored, the ceiling set, one reopen at the position.
    ctl->showQualityPicker();
    ctl->pickQualityRow(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(ctl->quality(), "low");
    EXPECT_EQ(storage->getQualityPref(), "low");
    EXPECT_TRUE(engine().properties.contains("hls-bitrate=min"));
    ASSERT_EQ(engine().openedUrls.size(), 2);
    ASSERT_TRUE(engine().starts.back().has_value());
    EXPECT_NEAR(*engine().starts.back(), 42.0, 0.01);
    EXPECT_EQ(ctl->retryStep(), 0);
}

TEST_F(PlayerTracksTest, QualityOnALiveChannelOrASingleRenditionOrDuringARungSwitch)
{
    // A single rendition answers with a notice.
    seedTracks = {track("1", "video", {}), track("1", "audio", "eng", {}, true, true)};
    open("live", "News 1", "1004");
    engine().play(5, 0);
    ctl->onQualityPressed();
    EXPECT_FALSE(ctl->qualityPickerOpen());
    EXPECT_EQ(snacks, QStringList{"This channel has a single quality@2000"});

    // A live channel reopens without a start position (back to its edge).
    ctl->changeQuality("medium");
    QCoreApplication::processEvents();
    EXPECT_TRUE(engine().properties.contains("hls-bitrate=8000000"));
    ASSERT_EQ(engine().openedUrls.size(), 2);
    EXPECT_EQ(engine().starts.back(), std::nullopt);

}

TEST_F(PlayerTracksTest, AQualityPickWhileTheEngineIsRebuiltChangesNothing)
{
    // A held engine slot shows the engine card; once the lock frees, the
    // screen rebuilds its engine, and that engine is slow to come.
    lock.held = true;
    open("movie", "The Film (1999)");
    vt.runUntil([&] { return ctl->wedged(); }, 60000);
    ASSERT_TRUE(ctl->wedged());
    factoryHold = std::make_shared<Hold>();
    lock.freeAt = vt.now() + 3000;
    vt.advance(6000);
    ASSERT_TRUE(ctl->switchingRung());
    ctl->changeQuality("low");
    EXPECT_EQ(ctl->quality(), "auto");
    EXPECT_FALSE(prefs.contains("quality_pref"));
    factoryHold->release();
    vt.advance(1);
    EXPECT_FALSE(ctl->switchingRung());
    ctl->changeQuality("low");
    EXPECT_EQ(storage->getQualityPref(), "low");
}

TEST_F(PlayerTracksTest, AFrenchPickInOneEpisodeStartsTheNextInFrench)
{
    seedTracks = filmTracks();
    open("series", "Sample Show S01 E01", "e1");
    EXPECT_EQ(trackProps(), QStringList{"sid=auto"}); // nothing remembered yet: the engine's choice
    ctl->showTrackPicker();
    ctl->pickTrackRow(1);
    EXPECT_EQ(trackProps().last(), "aid=2");

    // The untitled French track leaves no label to tell its variants
    // apart: the French track with more channels plays.
    open("series", "Sample Show S02 E05", "e2");
    EXPECT_EQ(trackProps(), QStringList({"sid=auto", "aid=3"}));

    // A title without an episode mark and a live channel never take part.
    open("series", "Sample Show Extras", "e4");
    EXPECT_EQ(trackProps(), QStringList{"sid=auto"});
    ctl->showTrackPicker();
    ctl->pickTrackRow(1);
    open("live", "Sample Show S01 E01", "1004");
    EXPECT_EQ(trackProps(), QStringList());
    EXPECT_EQ(AudioPrefs::entries().size(), 1);
}

TEST_F(PlayerTracksTest, TheRememberedSubtitleLanguagePicksItsTextTrackNeverForced)
{
    SubtitlePrefs::rememberLanguage("fr");
    seedTracks = filmTracks();
    open("movie", "The Film (1999)");
    EXPECT_EQ(trackProps().last(), "sid=3");

    // Only other known languages: off. An unknown one: the engine's choice.
    seedTracks = {track("1", "audio", "eng", {}, true, true), track("1", "sub", "eng"), track("2", "sub", "deu")};
    open("movie", "Other Film (2001)", "m2");
    EXPECT_EQ(trackProps().last(), "sid=no");
    seedTracks << track("3", "sub", {});
    open("movie", "Third Film (2002)", "m3");
    EXPECT_EQ(trackProps(), QStringList{"sid=auto"});

    // A stored older code reads canonical.
    storage->setSubLang("fre");
    SubtitlePrefs::reset();
    seedTracks = filmTracks();
    open("movie", "Fourth Film (2003)", "m4");
    EXPECT_EQ(trackProps().last(), "sid=3");
}

TEST_F(PlayerTracksTest, AReopenChoosesThePickedTrackAgainEvenAgainstTheMemory)
{
    seedTracks = filmTracks();
    AudioPrefs::remember(AudioTitleKey::of("The Film (1999)", "movie"), "fr", {});
    open("movie", "The Film (1999)");
    EXPECT_EQ(trackProps().last(), "aid=3");
    ctl->showTrackPicker();
    ctl->pickTrackRow(4); // English / Deutsch: switched to, not remembered
    EXPECT_EQ(trackProps().last(), "aid=5");

    // The stream ends and opens again with the engine's default selected.
    engine().setTracks({});
    ctl->retry();
    QCoreApplication::processEvents();
    engine().setTracks(filmTracks());
    EXPECT_EQ(trackProps().last(), "aid=5");
    EXPECT_EQ(AudioPrefs::lookup(AudioTitleKey::of("The Film (1999)", "movie"))->language, "fr");
}

TEST_F(PlayerTracksTest, ThePickersTakeKeysAndTaps)
{
    seedTracks = filmTracks();
    seedTracks << track("2", "video", {});
    open("movie", "The Film (1999)");
    engine().play(10, 180);
    QQuickWindow window;
    window.resize(1280, 720);
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/"));
    QStringList warnings;
    QObject::connect(&qml, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) {
        for (const auto& e : w)
            warnings << e.toString();
    });
    auto load = [&](const char* view) {
        QQmlComponent component(&qml, QUrl(QStringLiteral("qrc:/Olvo/screens/") + view));
        auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"controller", QVariant::fromValue<QObject*>(ctl.get())}}));
        EXPECT_NE(item, nullptr) << component.errorString().toStdString();
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1280, 720));
        return std::unique_ptr<QQuickItem>(item);
    };
    auto tracks = load("PlayerTrackPicker.qml");
    auto quality = load("PlayerQualityPicker.qml");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto focused = [&](QQuickItem* view, const QString& name) {
        QQuickItem* row = findItem(view, name);
        return row && row->hasActiveFocus();
    };

    QDir().mkpath(QStringLiteral(OLVO_BINARY_DIR "/artifacts"));
    // A shot of the dialog over the screen; the card is drawn at its centre.
    auto shoot = [&](const char* name) {
        EXPECT_TRUE(waitForRest(&window, window.contentItem())) << "the focus glow settles";
        EXPECT_TRUE(layoutSound(window, olvotest::kEveryRule)) << name;
        const QImage shot = window.grabWindow();
        shot.save(QStringLiteral(OLVO_BINARY_DIR "/artifacts/") + name);
        return shot;
    };

    // The first row takes the focus; Down and OK pick the second.
    ctl->showTrackPicker();
    ASSERT_TRUE(waitUntil([&] { return focused(tracks.get(), "playerTrackRow0"); }));
    EXPECT_NE(shoot("player_track_picker.png").pixelColor(640, 360), QColor(Qt::transparent));
    QTest::keyClick(&window, Qt::Key_Up); // stays on the first row
    QTest::keyClick(&window, Qt::Key_Down);
    EXPECT_TRUE(focused(tracks.get(), "playerTrackRow1"));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(ctl->trackPickerOpen());
    EXPECT_EQ(trackProps().last(), "aid=2");

    // A tap on a row picks it; a tap beside the card or Escape closes.
    ctl->showTrackPicker();
    ASSERT_TRUE(waitUntil([&] { return focused(tracks.get(), "playerTrackRow0"); }));
    ASSERT_TRUE(waitForRest(&window, window.contentItem())); // the rows where the tap lands
    QQuickItem* off = findItem(tracks.get(), "playerTrackRow5");
    ASSERT_NE(off, nullptr);
    QTest::mouseClick(&window, Qt::LeftButton, {}, off->mapToScene(QPointF(off->width() / 2, off->height() / 2)).toPoint());
    EXPECT_FALSE(ctl->trackPickerOpen());
    EXPECT_EQ(trackProps().last(), "sid=no");
    ctl->showTrackPicker();
    ASSERT_TRUE(waitUntil([&] { return focused(tracks.get(), "playerTrackRow0"); }));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(ctl->trackPickerOpen());
    EXPECT_EQ(trackProps().last(), "sid=no");

    // The quality picker starts on Auto; Low is three rows down.
    ctl->onQualityPressed();
    ASSERT_TRUE(waitUntil([&] { return focused(quality.get(), "playerQualityRow0"); }));
    EXPECT_NE(shoot("player_quality_picker.png").pixelColor(640, 360), QColor(Qt::transparent));
    // The repeats of a held OK that opened it pick nothing.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&window, &held);
    EXPECT_TRUE(ctl->qualityPickerOpen());
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&window, Qt::Key_Down);
    EXPECT_TRUE(focused(quality.get(), "playerQualityRow3"));
    QTest::keyClick(&window, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ctl->qualityPickerOpen());
    EXPECT_EQ(ctl->quality(), "low");
    ctl->showQualityPicker();
    ASSERT_TRUE(waitUntil([&] { return focused(quality.get(), "playerQualityRow0"); }));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(ctl->qualityPickerOpen());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace

TEST_F(PlayerTracksTest, AnEngineRebuiltAfterAWedgeGetsThePicksAgain)
{
    seedTracks = filmTracks();
    open("movie", "The Film (1999)");
    engine().play(10, 600);
    ctl->showTrackPicker();
    ctl->pickTrackRow(4); // English / Deutsch: switched to, not remembered
    ctl->showTrackPicker();
    ctl->pickTrackRow(8); // "fra" text
    ASSERT_EQ(trackProps().mid(trackProps().size() - 2), QStringList({"aid=5", "sid=3"}));

    // A reopen whose stop hangs while the engine lock stays held wedges the
    // screen (the old list is never emptied); once the lock frees it heals
    // onto a new engine, whose track list arrives whole.
    engine().hangStop = true;
    engine().startBuffering();
    vt.advance(13000);
    lock.held = true;
    vt.advance(15500 + 45000 + 1000);
    ASSERT_TRUE(ctl->wedged());
    engine().hangStop = false; // the lock frees: the old engine stops
    lock.freeAt = vt.now() + 3000;
    vt.advance(6000);
    ASSERT_FALSE(ctl->wedged());
    ASSERT_EQ(engines.size(), 2u);
    EXPECT_TRUE(trackProps().contains("aid=5")) << trackProps().join(' ').toStdString();
    EXPECT_TRUE(trackProps().contains("sid=3")) << trackProps().join(' ').toStdString();
}
