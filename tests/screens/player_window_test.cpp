// The player's real view in a window on a scripted engine and virtual time,
// driven by keys through the platform's key handling and the app's key
// router, and by mouse clicks: an engine that cannot be made shows the
// error overlay for channels and films alike, and its Retry and Back work;
// the end of a stream reopens a channel and finishes a film, which Space
// plays again from the start. Screenshots go to build/artifacts/.
#include "screens/player_screen.h"

#include "fake_player_engine.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "utils/keyboard_state.h"

#include "l10n/l10n_qml.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "support/window_keys.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <tuple>

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

class FreeLock final : public EngineLockProbe {
public:
    QCoro::Task<LockProbeResult> tryEmpty(int) override { co_return LockProbeResult::free; }
};

qint64 nextEpoch()
{
    static qint64 epoch = 2'000'000'000'000LL;
    return epoch += 100'000'000LL;
}

struct PlayerStage {
    VirtualTime vt{nextEpoch()};
    FreeLock lock;
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService service{&prefs, &vt};
    ParentalGuard guard{&service, &vt};
    std::unique_ptr<StorageService> storage;
    QQmlEngine engine;
    QStringList warnings;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> screen;
    PlayerController* ctl = nullptr;
    // Engines the factory made; a null entry is a creation that failed.
    std::vector<std::shared_ptr<FakePlayerEngine>> engines;
    int failCreations = 0;
    int exits = 0;

    QSize size;

    explicit PlayerStage(QSize windowSize = {1280, 720})
        : size(windowSize)
    {
        PlayerEngineGate::install(&lock, &vt);
        Clock::install(&vt);
        prefs.setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(&prefs);
        StorageService::installInstance(storage.get());
        guard.init();
        KeyboardState::instance().clear();
        installKeyRouter();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) {
            for (const QQmlError& e : w)
                warnings << e.toString();
        });
        window.resize(size);
        window.show();
        window.requestActivate();
        waitUntil([this] { return window.isActive(); }, 2000);
    }
    ~PlayerStage()
    {
        screen.reset();
        vt.advance(60000);
        PlayerEngineGate::install(nullptr, nullptr);
        StorageService::installInstance(nullptr);
        Clock::install(nullptr);
    }

    bool open(const QString& url, const QString& type, const QString& id = QStringLiteral("m7"))
    {
        QQmlComponent c(&engine, QUrl(QStringLiteral("qrc:/Olvo/screens/PlayerScreen.qml")));
        QObject* o = c.beginCreate(engine.rootContext());
        if (!o) {
            ADD_FAILURE() << c.errorString().toStdString();
            return false;
        }
        screen.reset(qobject_cast<QQuickItem*>(o));
        ctl = o->findChild<PlayerController*>();
        if (!ctl)
            return false;
        PlayerController::Deps d;
        d.createEngine = [this](PlayerEngineConfig) -> QCoro::Task<std::shared_ptr<PlayerEngine>> {
            auto* list = &engines;
            std::shared_ptr<FakePlayerEngine> e;
            if (failCreations > 0)
                --failCreations;
            else
                e = std::make_shared<FakePlayerEngine>();
            if (e)
                e->clock = &vt;
            list->push_back(e);
            co_return e;
        };
        d.timers = &vt;
        d.clock = &vt;
        d.guard = &guard;
        d.qualityPref = [] { return QStringLiteral("auto"); };
        d.hlsBitrateFor = [](const QString&) { return QStringLiteral("max"); };
        d.notice = [](const QString&) {};
        d.snack = [](const QString&, int) {};
        d.toggleFullScreen = [] {};
        ctl->setDeps(d);
        QObject::connect(ctl, &PlayerController::exited, [this] { ++exits; });
        o->setProperty("url", url);
        o->setProperty("type", type);
        o->setProperty("title", QStringLiteral("Title"));
        o->setProperty("storageId", id);
        screen->setParentItem(window.contentItem());
        screen->setSize(QSizeF(size));
        c.completeCreate();
        vt.advance(10);
        return true;
    }
    FakePlayerEngine* last() const { return engines.empty() ? nullptr : engines.back().get(); }
    QQuickItem* item(const char* name) const { return findItem(window.contentItem(), QString::fromLatin1(name)); }
    bool shown(const char* name) const
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    void click(const char* name)
    {
        QQuickItem* i = item(name);
        ASSERT_TRUE(i && i->isVisible()) << name;
        const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        vt.advance(10);
    }
    void key(int k)
    {
        tapKey(&window, k);
        vt.advance(10);
    }
    // The overlay and bars have no motion of their own: what the test has
    // checked is what the grab draws.
    void save(const QString& name)
    {
        EXPECT_TRUE(layoutSound(window, olvotest::kEveryRule)) << name.toStdString();
        const QString dirPath = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
        QDir().mkpath(dirPath);
        const QImage shot = window.grabWindow();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(dirPath + QLatin1Char('/') + name));
    }
};

} // namespace

TEST(PlayerWindow, AnEngineThatCannotBeMadeShowsTheOverlayWhoseButtonsWork)
{
    enum Action { clickRetry, okRetry, clickBack, rightThenOk };
    struct Case {
        const char* url;
        const char* type;
        Action action;
    };
    const Case cases[] = {
        {"http://h.test/live/u/p/1.m3u8", "live", clickRetry},
        {"http://h.test/movie/u/p/7.mp4", "movie", okRetry},
        {"http://h.test/live/u/p/1.m3u8", "live", rightThenOk},
        {"http://h.test/movie/u/p/7.mp4", "movie", clickBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " action " + std::to_string(int(c.action)));
        PlayerStage s;
        s.failCreations = 1;
        ASSERT_TRUE(s.open(QString::fromLatin1(c.url), QString::fromLatin1(c.type)));
        ASSERT_EQ(s.engines.size(), 1u);
        ASSERT_TRUE(s.shown("playerErrorOverlay")) << "a black screen instead of the overlay";
        EXPECT_FALSE(s.shown("playerControls"));
        EXPECT_EQ(s.item("playerErrorText")->property("text").toString(), PlayerController::friendlyError("engine"));
        EXPECT_EQ(s.item("playerRetry")->property("focused").toBool(), true) << "Retry is focused";
        if (c.action == clickRetry && std::string(c.type) == "live")
            s.save(QStringLiteral("player_engine_failed_live.png"));
        switch (c.action) {
        case clickRetry: s.click("playerRetry"); break;
        case okRetry: s.key(Qt::Key_Return); break;
        case clickBack: s.click("playerBack"); break;
        case rightThenOk:
            s.key(Qt::Key_Right);
            EXPECT_EQ(s.item("playerBack")->property("focused").toBool(), true);
            s.key(Qt::Key_Return);
            break;
        }
        if (c.action == clickRetry || c.action == okRetry) {
            ASSERT_EQ(s.engines.size(), 2u) << "Retry makes the engine again";
            ASSERT_TRUE(s.last());
            EXPECT_EQ(s.last()->openedUrls, QStringList{QString::fromLatin1(c.url)});
            EXPECT_FALSE(s.shown("playerErrorOverlay"));
            s.last()->play(1, std::string(c.type) == "live" ? 0 : 600);
            s.vt.advance(100);
            EXPECT_TRUE(s.ctl->playing());
            EXPECT_EQ(s.exits, 0);
        } else {
            EXPECT_EQ(s.exits, 1) << "Back leaves the player";
            EXPECT_EQ(s.engines.size(), 1u);
        }
        EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join('\n').toStdString();
    }
}

TEST(PlayerWindow, AnEngineThatFailsAgainOnRetryKeepsTheOverlay)
{
    PlayerStage s;
    s.failCreations = 2;
    ASSERT_TRUE(s.open(QStringLiteral("http://h.test/movie/u/p/7.mp4"), QStringLiteral("movie")));
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.engines.size(), 2u);
    EXPECT_TRUE(s.shown("playerErrorOverlay"));
    EXPECT_FALSE(s.ctl->spinnerVisible());
    s.vt.advance(500); // past OK's debounce
    s.key(Qt::Key_Return);
    ASSERT_EQ(s.engines.size(), 3u);
    ASSERT_TRUE(s.last());
    EXPECT_FALSE(s.shown("playerErrorOverlay"));
}

// End of stream: a channel's end is a fault it reopens from; a film's end
// finishes it (it leaves continue watching), and Space plays it again from
// the start.
TEST(PlayerWindow, TheEndOfAStream)
{
    {
        PlayerStage s;
        ASSERT_TRUE(s.open(QStringLiteral("http://h.test/live/u/p/1.m3u8"), QStringLiteral("live"), QStringLiteral("1")));
        ASSERT_TRUE(s.last());
        s.last()->play(5);
        s.vt.advance(100);
        s.last()->finish();
        s.vt.advance(600);
        EXPECT_EQ(s.last()->openedUrls.size(), 2) << "the channel reopens";
        EXPECT_EQ(s.engines.size(), 1u);
    }
    {
        PlayerStage s;
        Channel film;
        film.id = QStringLiteral("m7");
        film.name = QStringLiteral("Title");
        film.type = QStringLiteral("movie");
        film.streamUrl = QStringLiteral("http://h.test/movie/u/p/7.mp4");
        run(s.storage->addRecentlyWatched(film)); // a film: continue watching
        ASSERT_EQ(s.storage->getContinueWatching().size(), 1);
        ASSERT_TRUE(s.open(film.streamUrl, QStringLiteral("movie")));
        ASSERT_TRUE(s.last());
        s.last()->play(590, 600);
        s.vt.advance(100);
        s.last()->finish();
        s.vt.advance(100);
        EXPECT_TRUE(s.ctl->finished());
        EXPECT_EQ(s.last()->openedUrls.size(), 1) << "a film's end is no fault";
        s.vt.advance(2000);
        EXPECT_TRUE(s.storage->getContinueWatching().isEmpty()) << "the finished film left continue watching";
        s.key(Qt::Key_Space);
        ASSERT_EQ(s.last()->openedUrls.size(), 2) << "Space plays it again";
        EXPECT_FALSE(s.last()->starts.back().has_value() && *s.last()->starts.back() > 0) << "from the start";
    }
}

// What the mouse reaches on the bars, the keys reach where the key map has
// them: on a channel the arrows walk the top bar's cursor and OK presses the
// button under it; on a film the arrows seek and the letter keys act. (The
// film's ±30 s and CC buttons, its top-bar buttons other than Back and Mute,
// and a channel's LIVE badge have no key in the map: mouse and touch only.)
TEST(PlayerWindow, TheBarsControlsByKeys)
{
    {
        PlayerStage s;
        ASSERT_TRUE(s.open(QStringLiteral("http://h.test/live/u/p/1.m3u8"), QStringLiteral("live"), QStringLiteral("1")));
        s.last()->play(5);
        s.vt.advance(100);
        s.key(Qt::Key_Down); // the first key shows the bars
        ASSERT_TRUE(s.ctl->controlsVisible());
        s.key(Qt::Key_Right);
        EXPECT_EQ(s.item("playerBackButton")->property("selected").toBool(), true);
        s.key(Qt::Key_Right);
        EXPECT_EQ(s.item("playerFitButton")->property("selected").toBool(), true);
        s.key(Qt::Key_Return);
        EXPECT_EQ(s.ctl->fitIndex(), 1) << "OK on Fit";
        s.key(Qt::Key_Right);
        s.vt.advance(500);
        s.key(Qt::Key_Return);
        EXPECT_TRUE(s.ctl->muted()) << "OK on Mute";
        s.key(Qt::Key_Right);
        EXPECT_EQ(s.item("playerMuteButton")->property("selected").toBool(), true) << "Quality is no stop on a single rendition";
        s.key(Qt::Key_Left);
        s.key(Qt::Key_Left);
        s.vt.advance(500);
        s.key(Qt::Key_Return);
        EXPECT_EQ(s.exits, 1) << "OK on Back";
    }
    {
        PlayerStage s;
        ASSERT_TRUE(s.open(QStringLiteral("http://h.test/movie/u/p/7.mp4"), QStringLiteral("movie")));
        s.last()->play(100, 600);
        s.vt.advance(100);
        s.key(Qt::Key_Space);
        EXPECT_EQ(s.last()->pauses, std::vector<bool>{true}) << "Space pauses";
        s.key(Qt::Key_Right);
        s.key(Qt::Key_Right);
        s.vt.advance(400);
        ASSERT_EQ(s.last()->seeks.size(), 1u);
        EXPECT_DOUBLE_EQ(s.last()->seeks[0], 120.0) << "two arrows, one seek 20 s on";
        s.key(Qt::Key_M);
        EXPECT_TRUE(s.ctl->muted());
        s.key(Qt::Key_Escape);
        EXPECT_FALSE(s.ctl->controlsVisible()) << "Back hides the bars first";
        s.vt.advance(500);
        s.key(Qt::Key_Escape);
        EXPECT_EQ(s.exits, 1);
    }
}

// The bars take the pointer from the moment they are called up: a click
// that comes before their fade has drawn its first step (a slow machine
// draws it late) reaches the button under it, not the picture below,
// which would hide the bars again.
TEST(PlayerWindow, AClickAsTheBarsAreCalledUpReachesTheirButton)
{
    const struct {
        const char* url;
        const char* type;
    } cases[] = {{"http://h.test/live/u/p/1.m3u8", "live"}, {"http://h.test/movie/u/p/7.mp4", "movie"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PlayerStage s;
        ASSERT_TRUE(s.open(QString::fromLatin1(c.url), QString::fromLatin1(c.type), QStringLiteral("1")));
        s.last()->play(5, std::string(c.type) == "live" ? 0 : 600);
        s.vt.advance(6000); // the bars hide by themselves
        QQuickItem* controls = s.item("playerControls");
        ASSERT_FALSE(s.ctl->controlsVisible());
        ASSERT_TRUE(waitUntil([&] { return !controls->isVisible(); })) << "the bars faded out";
        // The key and the click are handled one after the other, with no
        // frame between them.
        qt_handleKeyEvent(&s.window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        qt_handleKeyEvent(&s.window, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
        ASSERT_TRUE(s.ctl->controlsVisible());
        ASSERT_EQ(controls->opacity(), 0.0) << "the fade has not begun";
        QQuickItem* back = s.item("playerBackButton");
        QTest::mouseClick(&s.window, Qt::LeftButton, {}, back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
        s.vt.advance(10);
        EXPECT_EQ(s.exits, 1) << "the click reached Back";
        EXPECT_TRUE(s.ctl->controlsVisible()) << "the bars stay";
    }
}

// The bars of a channel and of a film, the error overlay and the track and
// quality pickers, in English and Arabic at both window sizes: their words
// have room and the focused control is in view.
TEST(PlayerWindow, TheBarsOverlayAndPickersAreLaidOutSoundlyInBothLanguages)
{
    for (const LayoutPass& pass : layoutPasses()) {
        SCOPED_TRACE(pass.name());
        L10nQml::instance().setLanguage(pass.language);
        {
            PlayerStage s(pass.size);
            ASSERT_TRUE(s.open(QStringLiteral("http://h.test/live/u/p/1.m3u8"), QStringLiteral("live"), QStringLiteral("1")));
            s.last()->play(5);
            s.vt.advance(100);
            s.key(Qt::Key_Down);
            ASSERT_TRUE(s.ctl->controlsVisible());
            EXPECT_TRUE(layoutSound(s.window, olvotest::kEveryRule)) << "a channel's bars";
            s.key(Qt::Key_Right);
            EXPECT_TRUE(layoutSound(s.window, olvotest::kEveryRule)) << "a channel's bars, Back under the cursor";
        }
        {
            PlayerStage s(pass.size);
            ASSERT_TRUE(s.open(QStringLiteral("http://h.test/movie/u/p/7.mp4"), QStringLiteral("movie")));
            s.last()->play(100, 6000);
            QList<EngineTrack> tracks;
            for (const auto& [id, type, lang, title] :
                 {std::tuple{"1", "audio", "eng", ""}, {"2", "audio", "ara", "Surround 5.1"}, {"3", "audio", "fra", "Director commentary"},
                  {"1", "sub", "eng", ""}, {"2", "sub", "ara", "Forced"}}) {
                EngineTrack t;
                t.id = QString::fromLatin1(id);
                t.type = QString::fromLatin1(type);
                t.lang = QString::fromLatin1(lang);
                t.title = QString::fromLatin1(title);
                t.selected = t.id == QLatin1String("1");
                tracks << t;
            }
            s.last()->setTracks(tracks);
            s.vt.advance(100);
            s.key(Qt::Key_Down);
            ASSERT_TRUE(s.ctl->controlsVisible());
            EXPECT_TRUE(layoutSound(s.window, olvotest::kEveryRule)) << "a film's bars";
            s.ctl->showTrackPicker();
            ASSERT_TRUE(s.ctl->trackPickerOpen());
            EXPECT_TRUE(layoutSound(s.window, olvotest::kEveryRule)) << "the track picker";
            s.key(Qt::Key_Escape);
            ASSERT_FALSE(s.ctl->trackPickerOpen());
            s.ctl->showQualityPicker();
            ASSERT_TRUE(s.ctl->qualityPickerOpen());
            EXPECT_TRUE(layoutSound(s.window, olvotest::kEveryRule)) << "the quality picker";
            if (pass.language == QLatin1String("ar") && pass.size.width() == 1280)
                s.save(QStringLiteral("player_quality_picker_ar.png"));
        }
        {
            PlayerStage s(pass.size);
            s.failCreations = 1;
            ASSERT_TRUE(s.open(QStringLiteral("http://h.test/movie/u/p/7.mp4"), QStringLiteral("movie")));
            ASSERT_TRUE(s.shown("playerErrorOverlay"));
            EXPECT_TRUE(layoutSound(s.window, olvotest::kEveryRule)) << "the error overlay";
        }
    }
    L10nQml::instance().setLanguage(QStringLiteral("en"));
}
