// The catch-up screen's real view on the QML stack, driven by key events
// and mouse clicks sent to the window (the app's key router installed, so
// Back goes through the route's guard): rail, channel list, opening a
// channel, the shift chip by keys and by taps, Back; the narrow layout with
// its chips, and the mirrored layout under Arabic. Screenshots go to
// build/artifacts/.
#include "l10n/l10n_qml.h"
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "screens/catchup_screen.h"
#include "services/catchup/catchup_availability.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/drawn_text.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "support/window_frames.h"
#include "utils/frame_scheduler.h"
#include "utils/keyboard_state.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

Channel live(int id, const QString& group, int days)
{
    Channel c;
    c.id = QString::number(id);
    c.name = QStringLiteral("%1 %2").arg(group).arg(id);
    c.groupTitle = group;
    c.catchupDays = days;
    c.type = QStringLiteral("live");
    c.streamUrl = QStringLiteral("http://127.0.0.1:1/live/u/p/%1.ts").arg(id);
    return c;
}

class ListSource final : public CatchupSource {
public:
    QList<Channel> live;
    const Clock* clock = nullptr;
    QList<Channel> liveChannels() const override { return live; }
    std::optional<AuthStatus> auth() const override
    {
        AuthStatus r;
        r.xtreamUrl = QStringLiteral("http://127.0.0.1:1");
        r.xtreamUsername = QStringLiteral("view");
        r.xtreamPassword = QStringLiteral("p");
        return r;
    }
    bool providerRestoring() const override { return false; }
    std::optional<CatchupCreds> credsFor(const Channel& c) const override
    {
        return CatchupCreds::fromParts(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("view"), QStringLiteral("p"), c.id);
    }
    QCoro::Task<CatchupArchivePtr> loadArchive(QString, CatchupCancelled) override { co_return CatchupArchivePtr(); }
    qint64 nowMs() const override { return clock->nowMs(); }
};

QCoro::Task<CatchupListing> listingOf(QString id, bool fail, bool limited, qint64 now, int stepSec)
{
    if (fail)
        throw CatchupException(CatchupErrorKind::server);
    CatchupListing l;
    l.limited = limited;
    for (int i = 30; i >= -2; --i) {
        CatchupProgramme p;
        p.startSec = now - i * stepSec - 600;
        p.stopSec = p.startSec + stepSec;
        p.title = QStringLiteral("Programme %1 of %2").arg(30 - i).arg(id);
        if (i % 3 == 0)
            p.description = QStringLiteral("About the programme");
        l.programmes.append(p);
    }
    co_return l;
}

QCoro::Task<std::optional<Media3ExitResult>> recordPlay(QList<Channel>* played, Channel item)
{
    played->append(item);
    co_return std::nullopt;
}

// OK presses are debounced across the process: each stage's clock starts
// far from the last one's.
qint64 nextStart()
{
    static qint64 start = 1'750'000'000'000LL;
    start += 100'000'000;
    return start;
}

struct Stage {
    // The screen's clock and timers, and its frames, move only when the
    // stage moves them.
    olvotest::VirtualTime vt{nextStart()};
    ManualFrameScheduler frames;
    olvotest::TempDir dir;
    Prefs prefs{dir.file(QStringLiteral("prefs.json"))};
    ParentalService parental{&prefs};
    ParentalGuard guard{&parental};
    CatchupAvailability avail{CatchupAvailability::Deps{nullptr, &prefs}};
    CatchupRepository repo;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    Navigator nav;
    std::shared_ptr<ListSource> source = std::make_shared<ListSource>();
    CatchupScreenState* state = nullptr;
    QPointer<Route> route;
    QQuickItem* stack = nullptr;
    QStringList loads;
    QSet<QString> failing;
    bool limited = false;
    int programmeSec = 3600; // the listing's programmes, back to back
    QList<Channel> played;
    QString language;
    QList<QQmlError> warnings;

    explicit Stage(QSize size, const QString& lang = QStringLiteral("en")) : language(lang)
    {
        Clock::install(&vt);
        source->clock = &vt;
        KeyboardState::instance().clear();
        KeyRouter::instance().install(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        L10nQml::instance().setLanguage(language);
        repo._prefs = &prefs;
        guard.init();
        window = olvotest::openStackWindow(engine, nav, size, stack, &warnings);
        if (!window)
            return;
        olvotest::showFirstPage(nav, *window);
        for (int i = 0; i < 30; ++i)
            source->live.append(live(100 + i, i % 3 == 0 ? QStringLiteral("News") : i % 3 == 1 ? QStringLiteral("Sports") : QStringLiteral("Kids"),
                                     i % 4 == 0 ? 0 : 7));
    }
    ~Stage()
    {
        // No binding loops or other QML warnings on the way.
        for (const QQmlError& w : warnings)
            ADD_FAILURE() << w.toString().toStdString();
        window.reset();
        Navigator::setRoot(nullptr);
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        Clock::install(nullptr);
    }
    void open()
    {
        state = new CatchupScreenState();
        state->setSource(source);
        CatchupScreenDeps deps;
        deps.availability = &avail;
        deps.repo = &repo;
        deps.guard = &guard;
        deps.frames = &frames;
        deps.timers = &vt;
        deps.loadListing = [this](Channel c, CatchupCreds, std::function<bool()>, int, QString) {
            loads.append(c.id);
            return listingOf(c.id, failing.contains(c.id), limited, vt.nowMs() / 1000, programmeSec);
        };
        deps.panelOffset = [](CatchupCreds, CatchupPrefs, QString) -> QCoro::Task<std::optional<qint64>> { co_return 0; };
        deps.ensureAllowed = [](QObject*, QString, QString) -> QCoro::Task<bool> { co_return true; };
        deps.probe = [](QString, CancelToken) -> QCoro::Task<CatchupProbeResult> {
            CatchupProbeResult r;
            r.cls = QStringLiteral("ts");
            r.status = 206;
            co_return r;
        };
        deps.openPlayer = [this](QObject*, Channel item) -> QCoro::Task<std::optional<Media3ExitResult>> {
            return recordPlay(&played, std::move(item));
        };
        state->setDeps(deps);
        state->languageCode = language;
        route = new Route(CatchupScreen::viewUrl(), {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state)}},
                          RouteTransition{});
        state->setParent(route);
        state->setRoute(route);
        state->start();
        nav.pushRoute(route);
        EXPECT_TRUE(until([this] { return state->_ready() && (item(QStringLiteral("catchup-rail-0")) || item(QStringLiteral("catchup-chip-0"))); }));
        settle();
    }
    // Frames of the screen and of the window in turn, until the screen has
    // no work waiting for a frame: the window has then polished and drawn
    // what the screen changed.
    void settle()
    {
        do {
            frames.frame(0);
            ASSERT_TRUE(olvotest::nextFrame(window.get())) << "the window drew no frame";
        } while (frames.hasPending());
    }
    // Waits for `done`, playing the screen's frames meanwhile.
    bool until(const std::function<bool()>& done)
    {
        return olvotest::waitUntil([&] {
            frames.frame(0);
            return done();
        });
    }
    QQuickItem* item(const QString& name) { return olvotest::findItem(stack, name); }
    // Moves the clock on to the next time `at` of the local day.
    void advanceToLocal(QTime at)
    {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(vt.nowMs());
        QDateTime next(local.date(), at);
        if (next <= local)
            next = next.addDays(1);
        vt.advance(local.msecsTo(next));
    }
    // Whether the row of programme `index` is shown whole in the list.
    bool progRowInView(int index)
    {
        QQuickItem* list = item(QStringLiteral("catchup-progs"));
        QQuickItem* row = item(QStringLiteral("catchup-prog-%1").arg(index));
        if (!list || !row || !row->isVisible())
            return false;
        const QRectF r = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        return r.top() >= -0.5 && r.bottom() <= list->height() + 0.5;
    }
    void press(int k, bool repeat = false)
    {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(window.get(), &down);
        if (!repeat) {
            QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &up);
        }
        vt.advance(160); // past the OK debounce
        settle();
    }
    void click(const QString& name)
    {
        QQuickItem* i = item(name);
        ASSERT_TRUE(i) << name.toStdString();
        const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        vt.advance(60);
        settle();
    }
    QRectF rectOf(const QString& name)
    {
        QQuickItem* i = item(name);
        return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
    }
    bool shoot(const QString& name)
    {
        settle();
        return olvotest::saveShot(*window, QStringLiteral("catchup_") + name + QStringLiteral(".png"));
    }
};

} // namespace

TEST(CatchupScreenView, KeysAndClicksThroughRailChannelsAndShiftChip)
{
    Stage s({1280, 820});
    s.open();
    ASSERT_TRUE(s.state->_ready());
    EXPECT_TRUE(s.item(QStringLiteral("catchupRail"))->isVisible());
    EXPECT_FALSE(s.item(QStringLiteral("catchupChips"))->isVisible());
    EXPECT_TRUE(s.item(QStringLiteral("catchupPickChannel"))->isVisible());
    // The three columns side by side: rail 200, channels 300, the pane.
    EXPECT_EQ(s.rectOf(QStringLiteral("catchupRail")).width(), 200);
    EXPECT_LT(s.rectOf(QStringLiteral("catchupRail")).right(), s.rectOf(QStringLiteral("catchup-channels")).left());
    EXPECT_LT(s.rectOf(QStringLiteral("catchup-channels")).right(), s.rectOf(QStringLiteral("catchupPane")).left());
    EXPECT_TRUE(s.shoot(QStringLiteral("wide")));

    // Keys: Down to Sports, Right into its channels, Down, OK opens one.
    s.press(Qt::Key_Down);
    s.press(Qt::Key_Down);
    EXPECT_EQ(s.state->railN(), 2);
    s.until([&] { return s.state->railSel() == 2; });
    s.press(Qt::Key_Right);
    EXPECT_EQ(s.state->zone(), CatchupZone::channels);
    s.press(Qt::Key_Down);
    s.press(Qt::Key_Return);
    ASSERT_TRUE(s.state->openChannel());
    EXPECT_EQ(s.loads, QStringList{s.state->openChannel()->id});
    EXPECT_EQ(s.item(QStringLiteral("catchupDetail"))->property("text").toString(), s.state->openChannel()->name);
    ASSERT_TRUE(s.until([&] { return s.state->pane() == CatchupPaneKind::ready; }));
    EXPECT_TRUE(s.item(QStringLiteral("catchup-days"))->isVisible());
    EXPECT_TRUE(s.item(QStringLiteral("catchup-progs"))->isVisible());
    EXPECT_EQ(s.state->zone(), CatchupZone::progs);
    EXPECT_TRUE(s.shoot(QStringLiteral("pane_ready")));
    // Up on the first visible row walks up to the day strip; Right there is
    // the day before; Down returns to the rows.
    s.press(Qt::Key_Home);
    s.press(Qt::Key_Up);
    EXPECT_EQ(s.state->zone(), CatchupZone::days);
    s.press(Qt::Key_Right);
    EXPECT_EQ(s.state->dayN(), 1);
    s.press(Qt::Key_Down);
    EXPECT_EQ(s.state->zone(), CatchupZone::progs);
    // OK on a past programme plays it as a catch-up item.
    s.press(Qt::Key_Return);
    ASSERT_TRUE(s.until([&] { return !s.played.isEmpty(); }));
    EXPECT_EQ(s.played.first().type, QStringLiteral("catchup"));
    EXPECT_TRUE(s.played.first().streamUrl.contains(QStringLiteral("/timeshift/")));
    // A tap on a day chip and on a row.
    s.click(QStringLiteral("catchup-day-0"));
    EXPECT_EQ(s.state->dayN(), 0);
    EXPECT_EQ(s.state->zone(), CatchupZone::days);

    // Back from the programmes goes to the list; the route stays.
    s.state->_toProgs();
    s.press(Qt::Key_Escape);
    EXPECT_EQ(s.state->zone(), CatchupZone::channels);
    EXPECT_EQ(s.nav.current(), s.route.data());

    // Clicks: a rail item shows its channels and moves to the list; a
    // channel row opens it.
    s.click(QStringLiteral("catchup-rail-1"));
    EXPECT_EQ(s.state->railSel(), 1);
    EXPECT_EQ(s.state->zone(), CatchupZone::channels);
    const QString firstNews = s.state->_chAt(0).id;
    s.click(QStringLiteral("catchup-ch-") + firstNews);
    ASSERT_TRUE(s.state->openChannel());
    EXPECT_EQ(s.state->openChannel()->id, firstNews);

    // A listing that fails: the error view and its Retry; a limited one: the notice.
    s.failing.insert(s.state->_chAt(1).id);
    s.click(QStringLiteral("catchup-ch-") + s.state->_chAt(1).id);
    ASSERT_TRUE(s.until([&] { return s.state->pane() == CatchupPaneKind::error; }));
    EXPECT_TRUE(s.item(QStringLiteral("catchup-retry"))->isVisible());
    EXPECT_TRUE(s.shoot(QStringLiteral("pane_error")));
    const int before = int(s.loads.size());
    s.click(QStringLiteral("catchup-retry"));
    EXPECT_GT(s.loads.size(), before);
    s.failing.clear();
    s.limited = true;
    s.click(QStringLiteral("catchup-retry"));
    ASSERT_TRUE(s.until([&] { return s.state->pane() == CatchupPaneKind::ready; }));
    EXPECT_TRUE(s.item(QStringLiteral("catchup-limited"))->isVisible());
    EXPECT_TRUE(s.shoot(QStringLiteral("pane_limited")));

    // The shift chip: a tap enters edit mode, the + button adds an hour,
    // held Left takes two off; Up leaves edit mode.
    s.click(QStringLiteral("catchup-shift-chip"));
    EXPECT_TRUE(s.state->shiftEdit());
    s.click(QStringLiteral("catchupShiftMore"));
    EXPECT_EQ(s.state->shift(), 1);
    s.press(Qt::Key_Left);
    s.press(Qt::Key_Left, true);
    s.press(Qt::Key_Left, true);
    EXPECT_EQ(s.state->shift(), -2);
    EXPECT_EQ(s.item(QStringLiteral("catchupShiftValue"))->property("text").toString(), QStringLiteral("-2 h"));
    EXPECT_TRUE(s.shoot(QStringLiteral("shift_edit")));
    s.press(Qt::Key_Up);
    EXPECT_FALSE(s.state->shiftEdit());

    // Back on the list leaves the screen.
    s.state->_toChannels();
    s.press(Qt::Key_Escape);
    EXPECT_TRUE(s.until([&] { return s.nav.depth() == 1; }));
}

// The list places the focused programme as it fills, before any frame of
// the screen has run; rows that scroll away come back for other programmes
// with their own texts, the badge only on the row on air, and a tap on a
// reused row acts on its own programme.
TEST(CatchupScreenView, FocusedProgrammeInViewAtOnceAndReusedRowsShowTheirOwnProgramme)
{
    Stage s({1280, 560});
    ASSERT_TRUE(s.window);
    // Evening, and ten-minute programmes: the day holds all 33 of them.
    s.advanceToLocal(QTime(20, 0));
    s.programmeSec = 600;
    s.open();
    s.press(Qt::Key_Right);
    ASSERT_EQ(s.state->zone(), CatchupZone::channels);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(s.window.get(), &down);
    QCoreApplication::sendEvent(s.window.get(), &up);
    // No frame of the screen runs here, so nothing waiting for one is done.
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.state->pane() == CatchupPaneKind::ready; }));
    ASSERT_TRUE(s.item(QStringLiteral("catchup-progs")));
    const auto rowInView = [&](int index) { return s.progRowInView(index); };
    const int focused = s.state->progN();
    const QList<CatchupProgramme> items = s.state->_currentItems();
    ASSERT_GT(items.size(), 8) << "the day must not fit the list";
    EXPECT_TRUE(rowInView(focused)) << focused;
    s.settle();

    // The clock's minute tick reads the rows' states again; the list stays
    // where it is and keeps its row items.
    QQuickItem* focusedRow = s.item(QStringLiteral("catchup-prog-%1").arg(focused));
    s.vt.advance(60'000);
    s.state->_onClock();
    s.settle();
    EXPECT_TRUE(rowInView(focused)) << "the tick moved the list";
    EXPECT_EQ(s.item(QStringLiteral("catchup-prog-%1").arg(focused)), focusedRow);

    // Every row shown, after jumps that send rows to the pool and back,
    // carries its own programme; only the row on air has the badge.
    for (int key : {Qt::Key_Home, Qt::Key_End, Qt::Key_Home}) {
        s.press(key);
        ASSERT_TRUE(s.until([&] { return rowInView(s.state->progN()); }));
        int shown = 0;
        for (int i = 0; i < items.size(); ++i) {
            QQuickItem* row = s.item(QStringLiteral("catchup-prog-%1").arg(i));
            if (!row || !row->isVisible())
                continue;
            ++shown;
            EXPECT_EQ(row->property("heading").toString(), items.at(i).title) << i;
            auto* onAir = olvotest::findItem(row, QStringLiteral("catchupOnAir"));
            ASSERT_TRUE(onAir);
            EXPECT_EQ(onAir->property("active").toBool(), row->property("onAir").toBool()) << i;
        }
        EXPECT_GT(shown, 3);
    }
    ASSERT_EQ(s.state->progN(), 0);

    // A tap on the second row, a reused one by now, plays that programme.
    s.click(QStringLiteral("catchup-prog-1"));
    EXPECT_EQ(s.state->progN(), 1);
    ASSERT_TRUE(s.until([&] { return !s.played.isEmpty(); }));
}

// A day picked in the strip shows its focused programme with the same
// turn that hands its rows to the list, before any frame: Today (at the
// evening, its programme on air far down the day) after Yesterday.
TEST(CatchupScreenView, ADayPickedInTheStripShowsItsFocusedProgrammeAtOnce)
{
    Stage s({1280, 560});
    ASSERT_TRUE(s.window);
    s.advanceToLocal(QTime(20, 30));
    s.open();
    s.press(Qt::Key_Right);
    s.press(Qt::Key_Return);
    ASSERT_TRUE(s.until([&] { return s.state->pane() == CatchupPaneKind::ready; }));
    s.settle();
    ASSERT_GE(s.state->days().size(), 2);
    ASSERT_EQ(s.state->dayN(), 0) << "the strip starts with Today";
    QQuickItem* list = s.item(QStringLiteral("catchup-progs"));
    ASSERT_TRUE(list);
    const auto focusedInView = [&] { return s.progRowInView(s.state->progN()); };
    const auto sendKey = [&](int k) {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(s.window.get(), &down);
        QCoreApplication::sendEvent(s.window.get(), &up);
    };
    s.press(Qt::Key_Home);
    s.press(Qt::Key_Up);
    ASSERT_EQ(s.state->zone(), CatchupZone::days);
    s.press(Qt::Key_Right);
    ASSERT_EQ(s.state->dayN(), 1);
    EXPECT_TRUE(focusedInView());
    sendKey(Qt::Key_Left);
    ASSERT_EQ(s.state->dayN(), 0);
    ASSERT_GT(s.state->progN(), 8) << "the programme on air must lie below the top of the day";
    EXPECT_TRUE(focusedInView()) << s.state->progN();
    s.settle();
    EXPECT_TRUE(focusedInView()) << s.state->progN();
    EXPECT_GT(list->height(), 0);
}

TEST(CatchupScreenView, NarrowWindowShowsChipsThenThePaneAlone)
{
    Stage s({800, 600});
    s.open();
    ASSERT_TRUE(s.state->narrow());
    EXPECT_TRUE(s.item(QStringLiteral("catchupChips"))->isVisible());
    EXPECT_FALSE(s.item(QStringLiteral("catchupRail"))->isVisible());
    EXPECT_FALSE(s.item(QStringLiteral("catchupPane"))->isVisible());
    EXPECT_TRUE(s.shoot(QStringLiteral("narrow")));

    // Right moves along the chips; Down goes to the list; OK opens the pane.
    s.press(Qt::Key_Right);
    s.until([&] { return s.state->railSel() == 1; });
    s.press(Qt::Key_Down);
    EXPECT_EQ(s.state->zone(), CatchupZone::channels);
    s.press(Qt::Key_Return);
    EXPECT_TRUE(s.state->paneOpen());
    s.until([&] { return s.state->pane() == CatchupPaneKind::ready; });
    EXPECT_TRUE(s.shoot(QStringLiteral("narrow_pane")));
    EXPECT_TRUE(s.item(QStringLiteral("catchupPane"))->isVisible());
    EXPECT_FALSE(s.item(QStringLiteral("catchupChips"))->isVisible());
    s.press(Qt::Key_Escape);
    EXPECT_FALSE(s.state->paneOpen());
    EXPECT_TRUE(s.item(QStringLiteral("catchupChips"))->isVisible());
}

namespace {
// The visible text item under `root` that shows `text`.
QQuickItem* textNamed(QQuickItem* root, const QString& text)
{
    if (!root)
        return nullptr;
    for (QQuickItem* c : root->childItems()) {
        if (c->isVisible() && c->inherits("QQuickText") && c->property("text").toString() == text)
            return c;
        if (QQuickItem* hit = textNamed(c, text))
            return hit;
    }
    return nullptr;
}

// The visible text items under `root` that show one of the symbols the
// screen draws as icons (a font's glyph for one came out as another
// letter: the search sign as the Arabic "م").
QStringList iconGlyphTexts(QQuickItem* root)
{
    static const QString symbols[] = {"\u2315", "\u21BA", "\u26A0", "\u25F7", "\u2601", "\u2715", "\u25B6",
                                      "\U0001F4FA", "\U0001F4C5", "\U0001F512"};
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
        if (!i->isVisible())
            return;
        if (i->inherits("QQuickText") || i->inherits("QQuickTextInput")) {
            const QString text = i->property("text").toString();
            for (const QString& symbol : symbols)
                if (text.contains(symbol))
                    out << text;
        }
        for (QQuickItem* c : i->childItems())
            walk(c);
    };
    walk(root);
    return out;
}
} // namespace

TEST(CatchupScreenView, ArabicMirrorsTheColumnsInsideTheWindow)
{
    Stage s({1280, 820}, QStringLiteral("ar"));
    s.programmeSec = 3 * 3600; // several days of archive
    s.open();
    const QRectF rail = s.rectOf(QStringLiteral("catchupRail"));
    const QRectF channels = s.rectOf(QStringLiteral("catchup-channels"));
    const QRectF back = s.rectOf(QStringLiteral("catchupBack"));
    const QRectF win(0, 0, 1280, 820);
    EXPECT_TRUE(win.contains(rail) && win.contains(channels) && win.contains(back));
    EXPECT_GT(rail.left(), channels.right()) << "the rail sits at the right edge";
    EXPECT_GT(back.left(), 640) << "the Back chip starts the header on the right";
    // The search sign is the app's own drawing, at the box's reading side.
    QQuickItem* sign = s.item(QStringLiteral("catchupSearchIcon"));
    ASSERT_TRUE(sign && sign->isVisible());
    EXPECT_EQ(sign->property("icon").toString(), QStringLiteral("search"));
    EXPECT_TRUE(sign->property("drawn").toBool());
    EXPECT_GT(s.rectOf(QStringLiteral("catchupSearchIcon")).center().x(),
              s.rectOf(QStringLiteral("catchupSearchStrip")).center().x());
    EXPECT_EQ(iconGlyphTexts(s.window->contentItem()), QStringList());
    // Left is toward the end side: from the rail into the channel list.
    s.press(Qt::Key_Left);
    EXPECT_EQ(s.state->zone(), CatchupZone::channels);
    const QRectF focused = s.rectOf(QStringLiteral("catchup-ch-") + s.state->_chAt(s.state->chN()).id);
    EXPECT_TRUE(win.contains(focused));
    // A Latin channel name starts beside its logo, at the row's reading side.
    QQuickItem* focusedRow = s.item(QStringLiteral("catchup-ch-") + s.state->_chAt(s.state->chN()).id);
    QQuickItem* name = textNamed(focusedRow, s.state->_chAt(s.state->chN()).name);
    ASSERT_TRUE(name);
    EXPECT_GT(olvotest::inkRect(name).right(), focused.right() - 70) << "the name sits by the logo on the right";
    EXPECT_TRUE(s.shoot(QStringLiteral("arabic")));

    // The programme rows mirror as well: the time starts the row on the
    // right, the state icon ends it on the left, and the title lies between.
    s.press(Qt::Key_Return);
    ASSERT_TRUE(s.until([&] { return s.state->pane() == CatchupPaneKind::ready; }));
    s.settle();
    QQuickItem* row = s.item(QStringLiteral("catchup-prog-%1").arg(s.state->progN()));
    ASSERT_TRUE(row);
    const auto shownRect = [&](const char* property, const QString& value) {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* i) -> QQuickItem* {
            for (QQuickItem* c : i->childItems()) {
                if (c->isVisible() && c->property(property).toString() == value)
                    return c;
                if (QQuickItem* hit = find(c))
                    return hit;
            }
            return nullptr;
        };
        QQuickItem* t = find(row);
        return t ? t->mapRectToScene(QRectF(0, 0, t->width(), t->height())) : QRectF();
    };
    const QRectF rowRect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    const QRectF time = shownRect("text", row->property("time").toString());
    const QRectF title = shownRect("text", row->property("heading").toString());
    const QRectF icon = shownRect("icon", QStringLiteral("play"));
    ASSERT_FALSE(time.isEmpty() || title.isEmpty() || icon.isEmpty());
    EXPECT_TRUE(rowRect.contains(time) && rowRect.contains(title) && rowRect.contains(icon));
    EXPECT_GT(time.left(), rowRect.center().x()) << "the time starts the row on the right";
    EXPECT_LT(title.right(), time.left());
    EXPECT_GT(title.left(), icon.right());
    EXPECT_EQ(iconGlyphTexts(s.window->contentItem()), QStringList()) << "the pane draws its icons";
    // The pane's channel name stands by its logo, the header's after its
    // title, both on the right.
    QQuickItem* paneTitle = textNamed(s.item(QStringLiteral("catchupPaneHeader")), s.state->paneTitle());
    ASSERT_TRUE(paneTitle);
    EXPECT_GT(olvotest::inkRect(paneTitle).right(), s.rectOf(QStringLiteral("catchupPaneHeader")).right() - 70);
    const QRectF detail = olvotest::inkRect(s.item(QStringLiteral("catchupDetail")));
    EXPECT_GT(detail.left(), 640);
    // The day strip speaks the screen's language: Today, Yesterday, then
    // Arabic weekday dates, never an English date, in the Western digits of
    // every time and count on the screen.
    const auto chipText = [&](int i) {
        QQuickItem* chip = s.item(QStringLiteral("catchup-day-%1").arg(i));
        const QList<QQuickItem*> kids = chip ? chip->childItems() : QList<QQuickItem*>();
        for (QQuickItem* k : kids)
            if (k->inherits("QQuickText"))
                return k->property("text").toString();
        return QString();
    };
    ASSERT_GE(s.state->days().size(), 3);
    EXPECT_EQ(chipText(0), QStringLiteral("اليوم"));
    EXPECT_EQ(chipText(1), QStringLiteral("أمس"));
    const QString older = chipText(2);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    static const QRegularExpression arabicDigit(QStringLiteral("[\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}]"));
    EXPECT_FALSE(older.contains(latin)) << older.toStdString();
    EXPECT_TRUE(older.contains(digit)) << older.toStdString();
    EXPECT_FALSE(older.contains(arabicDigit)) << older.toStdString();
    EXPECT_TRUE(s.shoot(QStringLiteral("arabic_programmes")));
}

// Every face of the screen, opened in English and in Arabic at both window
// sizes, leaves every text room and every control a size, and keeps the
// focus in view: the rail, the channel list, a channel's days and
// programmes, a listing that failed, and search results.
TEST(CatchupScreenView, EveryFaceIsLaidOutSoundlyInBothDirectionsAndSizes)
{
    struct Face {
        const char* name;
        std::function<void(Stage&, int toEnd)> reach;
    };
    const auto openChannel = [](Stage& s, int toEnd) {
        s.press(toEnd);
        s.press(Qt::Key_Return);
        ASSERT_TRUE(s.until([&] { return s.state->pane() != CatchupPaneKind::loading; }));
        s.settle();
    };
    const std::vector<Face> faces = {
        {"rail", [](Stage&, int) {}},
        {"channels", [](Stage& s, int toEnd) { s.press(toEnd); }},
        {"programmes", openChannel},
        {"days", [&](Stage& s, int toEnd) {
             s.programmeSec = 4 * 3600; // five days of archive
             openChannel(s, toEnd);
             ASSERT_GE(s.state->days().size(), 4);
             s.press(Qt::Key_Home);
             s.press(Qt::Key_Up);
             ASSERT_EQ(s.state->zone(), CatchupZone::days);
             s.press(toEnd);
             s.press(toEnd); // a day named by its date
         }},
        {"error", [&](Stage& s, int toEnd) {
             s.failing.insert(s.state->_chAt(0).id);
             openChannel(s, toEnd);
             ASSERT_EQ(s.state->pane(), CatchupPaneKind::error);
         }},
        {"search", [](Stage& s, int) {
             s.press(Qt::Key_Up);
             s.press(Qt::Key_Return);
             ASSERT_TRUE(s.state->searchEditing());
             for (const QChar ch : QStringLiteral("news")) {
                 const int k = Qt::Key_A + (ch.toUpper().unicode() - 'A');
                 QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, QString(ch));
                 QCoreApplication::sendEvent(s.window.get(), &down);
                 QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, QString(ch));
                 QCoreApplication::sendEvent(s.window.get(), &up);
             }
             // The typing pause goes by on the screen's clock.
             ASSERT_TRUE(s.until([&] {
                 s.vt.advance(50);
                 return s.state->hitCount() > 0;
             }));
             s.press(Qt::Key_Return);
         }},
    };
    for (const Face& face : faces) {
        for (const olvotest::LayoutPass& pass : olvotest::layoutPasses()) {
            SCOPED_TRACE(std::string(face.name) + " " + pass.name());
            Stage s(pass.size, pass.language);
            ASSERT_TRUE(s.window);
            s.open();
            face.reach(s, pass.language == QLatin1String("ar") ? Qt::Key_Left : Qt::Key_Right);
            s.settle();
            EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule));
            EXPECT_TRUE(s.shoot(QStringLiteral("layout_%1_%2_%3").arg(QLatin1String(face.name), pass.language).arg(pass.size.width())));
        }
    }
    // The day chips in German, for people to look at: "Di., 29. Dez.".
    Stage de({1280, 820}, QStringLiteral("de"));
    ASSERT_TRUE(de.window);
    de.open();
    faces[3].reach(de, Qt::Key_Right);
    EXPECT_TRUE(olvotest::layoutSound(*de.window, olvotest::kEveryRule));
    EXPECT_TRUE(de.shoot(QStringLiteral("days_de")));
}

namespace {

// Types `text` into the window, key by key.
void type(Stage& s, const QString& text)
{
    for (const QChar ch : text) {
        const int k = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : ch == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A + (ch.toUpper().unicode() - 'A');
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(s.window.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(s.window.get(), &up);
    }
}

} // namespace

TEST(CatchupScreenView, TypingInTheSearchStripShowsResultsInTheRail)
{
    Stage s({1280, 820});
    s.open();
    s.press(Qt::Key_Up);
    ASSERT_EQ(s.state->zone(), CatchupZone::search);
    s.press(Qt::Key_Return);
    ASSERT_TRUE(s.state->searchEditing());
    type(s, QStringLiteral("Sports 10"));
    s.vt.advance(250); // past the search pause (the longest, the low tier's)
    ASSERT_TRUE(s.until([&] { return s.state->hitCount() > 0; }));
    EXPECT_EQ(s.state->railItems().first().kind, CatchupRailItem::search);
    EXPECT_TRUE(s.item(QStringLiteral("catchup-rail-0"))->isVisible());
    // Submitting moves to the results in the channel list.
    s.press(Qt::Key_Return);
    EXPECT_TRUE(s.until([&] { return s.state->zone() == CatchupZone::channels; }));
    EXPECT_FALSE(s.state->searchEditing());
    EXPECT_TRUE(s.shoot(QStringLiteral("search_results")));
}

// The strip prompts as the guide's field does: "Press OK to type" while it
// holds the focus and is not typing. New results that replace the old ones
// under the selected search item start the channel list at its top, the
// cursor on its first row.
TEST(CatchupScreenView, TheStripPromptsLikeTheGuidesFieldAndNewResultsStartAtTheTop)
{
    Stage s({1280, 820});
    for (int i = 0; i < 40; ++i)
        s.source->live.append(live(200 + i, QStringLiteral("Sports"), 7));
    s.open();
    QQuickItem* prompt = s.item(QStringLiteral("catchupSearchPrompt"));
    ASSERT_TRUE(prompt);
    const auto shown = [&] { return prompt->isVisible() ? prompt->property("text").toString() : QString(); };
    EXPECT_EQ(shown(), "Type at least 2 letters to search.");
    s.press(Qt::Key_Up);
    ASSERT_EQ(s.state->zone(), CatchupZone::search);
    EXPECT_EQ(shown(), "Press OK to type");
    s.press(Qt::Key_Return);
    ASSERT_TRUE(s.state->searchEditing());
    EXPECT_EQ(shown(), "Type at least 2 letters to search.");

    type(s, QStringLiteral("Sports"));
    s.vt.advance(250);
    ASSERT_TRUE(s.until([&] { return s.state->hitCount() > 20; }));
    s.press(Qt::Key_Return);
    ASSERT_TRUE(s.until([&] { return s.state->zone() == CatchupZone::channels; }));
    for (int i = 0; i < 20; ++i)
        s.press(Qt::Key_Down);
    ASSERT_EQ(s.state->chN(), 20);
    auto* list = qobject_cast<QQuickItem*>(s.item(QStringLiteral("catchup-channels")));
    ASSERT_TRUE(list);
    ASSERT_GT(list->property("contentY").toDouble(), list->property("originY").toDouble());

    // Back in the strip a longer query: its results replace the others
    // under the search item, which stays selected.
    const int before = s.state->hitCount();
    s.click(QStringLiteral("catchup-search"));
    ASSERT_TRUE(s.until([&] { return s.state->searchEditing(); }));
    type(s, QStringLiteral(" 2"));
    s.vt.advance(250);
    ASSERT_TRUE(s.until([&] { return s.state->hitCount() > 0 && s.state->hitCount() < before; }));
    s.settle();
    EXPECT_EQ(s.state->railItems().first().kind, CatchupRailItem::search);
    EXPECT_EQ(s.state->railSel(), 0);
    EXPECT_EQ(s.state->chN(), 0);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), list->property("originY").toDouble());
    EXPECT_TRUE(s.shoot(QStringLiteral("search_new_results")));
}
