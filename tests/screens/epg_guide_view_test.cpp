// The guide screen's view over its state and a fake source, on a route of
// the app's navigator in a real window: each gate's face and its button, the
// staged download, the rail and the grid driven by keys sent to the window
// (presses, releases and auto-repeat) and by clicks, and the Arabic layout
// mirrored as the app's stack mirrors it. Screenshots go to build/artifacts/.
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "screens/epg_guide_fakes.h"
#include "screens/epg_guide_screen.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "design/olvo_tokens.h"
#include "support/drawn_text.h"
#include "support/focus_contrast.h"
#include "support/layout_check.h"
#include "support/log_capture.h"
#include "support/quick_items.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "support/window_frames.h"
#include "utils/app_clock.h"
#include "utils/frame_scheduler.h"
#include "widgets/section_loading_panel.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QPointer>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using olvotest::findItem;
using olvotest::guideChannel;
using olvotest::guideSlots;

namespace {
const QTimeZone kZone(QByteArrayLiteral("Europe/Berlin"));
qint64 local(int h, int mi) { return QDateTime(QDate(2026, 6, 10), QTime(h, mi), kZone).toMSecsSinceEpoch(); }
QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
} // namespace

class EpgGuideViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&time);
        guard.init();
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        src.now = local(10, 10);
        const char* groups[] = {"News", "Sport", "Kids", "Movies"};
        for (int i = 0; i < 24; ++i) {
            Channel c = guideChannel(QString::number(i), QStringLiteral("Channel %1").arg(i), groups[i % 4]);
            src.live.append(c);
            src.schedules.insert(c.id, guideSlots(local(6, 0) + (i % 3) * 900'000, 20, 45 + 15 * (i % 3), QStringLiteral("Show")));
        }
        GuideIndexCache::forget();
    }
    void TearDown() override
    {
        close();
        GuideIndexCache::forget();
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        Clock::install(nullptr);
        // No binding loops or other QML warnings on the way.
        for (const QQmlError& w : warnings)
            ADD_FAILURE() << w.toString().toStdString();
    }
    // The window, its navigator and the screen on it go; the state last.
    void close()
    {
        window.reset();
        nav.reset();
        Navigator::setRoot(nullptr);
        view = nullptr;
        route = nullptr;
        state.reset();
    }

    void open(const QString& language = QStringLiteral("en"), QSize size = QSize(1280, 820))
    {
        L10nQml::instance().setLanguage(language);
        EpgGuideDeps d;
        d.source = &src;
        d.guard = &guard;
        d.frames = &frames;
        d.timers = &time;
        d.snack = [this](QString text, QString, int) { snacks.append(text); };
        d.sortMode = []() { return ChannelSortMode::providerDefault; };
        d.typing = []() { return false; };
        d.languageCode = language;
        d.zone = kZone;
        d.debounceMs = 180;
        d.piecesIdleMs = 0; // the rows catch up right after each frame
        d.calmUi = calm;
        state = std::make_unique<EpgGuideScreenState>();
        state->setDeps(d);
        state->setRightToLeft(language == QLatin1String("ar"));
        nav = std::make_unique<Navigator>();
        window = olvotest::openStackWindow(engine, *nav, size, view);
        ASSERT_TRUE(window);
        olvotest::showFirstPage(*nav, *window);
        route = new Route(EpgGuideScreen::viewUrl(),
                          {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state.get())}}, RouteTransition{});
        state->setRoute(route);
        nav->pushRoute(route);
        ASSERT_TRUE(olvotest::waitUntil([&] { return findItem(view, QStringLiteral("epg-guide-root")) != nullptr; }));
        state->start();
        settle();
    }
    // Frames of the state and of the window in turn: the state's work after
    // a frame runs, and the window polishes and draws what it changed.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            frames.frame(0);
            ASSERT_TRUE(olvotest::nextFrame(window.get())) << "the window drew no frame";
        }
    }
    void openReady(const QString& language = QStringLiteral("en"), QSize size = QSize(1280, 820))
    {
        src.hasData = true;
        src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now - 3'600'000), true, 4 * 1048576};
        open(language, size);
        ASSERT_TRUE(olvotest::waitUntil([&] {
            frames.frame(0);
            return state->ready();
        }));
        settle();
    }

    bool shown(const QString& name)
    {
        QQuickItem* item = findItem(view, name);
        return item && item->isVisible();
    }
    void click(const QString& name)
    {
        QQuickItem* item = findItem(view, name);
        ASSERT_TRUE(item) << name.toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    // A key pressed and released, past the OK debounce.
    void press(int key)
    {
        time.advance(200);
        QTest::keyClick(window.get(), Qt::Key(key));
        settle();
    }
    void repeat(int key, int times)
    {
        for (int i = 0; i < times; ++i) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), i > 0);
            QGuiApplication::sendEvent(window.get(), &down);
        }
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QGuiApplication::sendEvent(window.get(), &up);
        settle();
    }
    // From the search zone: OK (on its release) starts typing, `text` is
    // typed, and the results come after the typing pause.
    void searchFor(const QString& text)
    {
        press(Qt::Key_Return);
        ASSERT_TRUE(olvotest::waitUntil([&] { return state->editing(); }));
        for (QChar ch : text)
            QTest::keyClick(window.get(), ch.toLatin1());
        time.advance(200);
        ASSERT_TRUE(olvotest::waitUntil([&] {
            settle();
            return state->searchView().kind == GuideSearchKind::results;
        }));
    }
    void shoot(const QString& name)
    {
        const QString dir = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // The device's calm flag as the screen reads it: glow and the rail's
    // fade on unless a test turns it on.
    bool calm = false;
    static inline int s_runs = 0;
    olvotest::VirtualTime time{local(10, 10) + 60'000LL * ++s_runs};
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService parental{&prefs, &time};
    ParentalGuard guard{&parental, &time};
    ManualFrameScheduler frames;
    olvotest::FakeGuideSource src;
    QStringList snacks;
    std::unique_ptr<EpgGuideScreenState> state;
    QQmlEngine engine;
    QList<QQmlError> warnings;
    std::unique_ptr<Navigator> nav;
    std::unique_ptr<QQuickWindow> window;
    // The navigator's stack, the guide's route on it.
    QQuickItem* view = nullptr;
    QPointer<Route> route;
};

TEST_F(EpgGuideViewTest, GateFacesAndTheStagedDownload)
{
    // No live channels while nothing loads.
    const QList<Channel> channels = src.live;
    src.live.clear();
    open();
    EXPECT_EQ(state->gate(), GuideGate::needsLive);
    EXPECT_FALSE(shown("guideGateButton"));
    EXPECT_FALSE(shown("guideBody"));
    shoot(QStringLiteral("guide_gate_needs_live"));
    close();

    // Nothing stored: the staged download, then a failure with Retry.
    src.live = channels;
    open();
    src.pendingRestore->complete(false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
    state->stagedBody()->stopTimer();
    src.setProgress(GuideUpdateProgress{GuideUpdateStage::downloading, 7 * 1048576 + 300'000, 18 * 1048576, std::nullopt});
    settle();
    EXPECT_TRUE(shown("guideStaged"));
    EXPECT_FALSE(shown("guideGateFace"));
    QQuickItem* line = findItem(view, QStringLiteral("panel-line"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->property("text").toString(), QStringLiteral("Downloading the TV Guide… 40% (7.3 / 18.0 MB)"));
    shoot(QStringLiteral("guide_staged_download"));
    src.finishUpdate(GuideUpdateResult::failed);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    settle();
    EXPECT_EQ(state->gate(), GuideGate::failed);
    EXPECT_TRUE(shown("guideGateButton"));
    shoot(QStringLiteral("guide_gate_failed"));
    // A click on Retry starts the download again; so does OK.
    click(QStringLiteral("guideGateButton"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 2; }));
    src.finishUpdate(GuideUpdateResult::cancelled);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 3; }));
    src.finishUpdate(GuideUpdateResult::cancelled);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    close();

    // An out-of-date stored guide.
    src.hasData = true;
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now - 3 * 86'400'000LL), false, 5 * 1048576};
    open();
    EXPECT_EQ(state->gate(), GuideGate::expired);
    EXPECT_TRUE(shown("guideGateButton"));
    shoot(QStringLiteral("guide_gate_expired"));
}

// Without live channels (none loaded, or the provider still starting with
// no guide address yet) the header stands over the gate with Back and Now
// and no update chip; a click on Back leaves the guide.
// Every face the guide draws, opened in English and in Arabic at both window
// sizes, leaves every text room and every control a size, and keeps the
// focus in view: the gates, the staged download, the rail, the grid with the
// focused programme's details, the header's chips and the search results.
TEST_F(EpgGuideViewTest, EveryFaceIsLaidOutSoundlyInBothDirectionsAndSizes)
{
    const QList<Channel> channels = src.live;
    bool rtl = false;
    struct Face {
        const char* name;
        std::function<void()> prepare; // the source before the guide opens
        std::function<void()> reach;   // from the opened guide to the face
    };
    const auto ready = [&] {
        src.hasData = true;
        src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now - 3'600'000), true, 4 * 1048576};
    };
    const auto waitReady = [&] {
        ASSERT_TRUE(olvotest::waitUntil([&] {
            frames.frame(0);
            return state->ready();
        }));
        settle();
    };
    const auto staged = [&] {
        src.pendingRestore->complete(false);
        ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
        state->stagedBody()->stopTimer();
        src.setProgress(GuideUpdateProgress{GuideUpdateStage::downloading, 7 * 1048576, 18 * 1048576, std::nullopt});
        settle();
    };
    const std::vector<Face> faces = {
        {"needs_live", [&] { src.live.clear(); }, [] {}},
        {"connecting", [&] { src.live.clear(); src.url.reset(); src.restoring = true; }, [] {}},
        {"preparing", [] {}, [] {}},
        {"staged", [] {}, staged},
        {"failed", [] {}, [&] {
             staged();
             src.finishUpdate(GuideUpdateResult::failed);
             ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
             settle();
         }},
        {"expired", [&] {
             src.hasData = true;
             src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now - 3 * 86'400'000LL), false, 5 * 1048576};
         }, [] {}},
        {"rail", ready, waitReady},
        {"grid", ready, [&] { waitReady(); press(Qt::Key_Right); }},
        {"header", ready, [&] {
             waitReady();
             press(Qt::Key_Up);
             press(Qt::Key_Up);
             press(rtl ? Qt::Key_Left : Qt::Key_Right); // to Now
         }},
        {"search", ready, [&] {
             waitReady();
             press(Qt::Key_Up);
             searchFor(QStringLiteral("channel"));
         }},
    };
    for (const Face& face : faces) {
        for (const olvotest::LayoutPass& pass : olvotest::layoutPasses()) {
            SCOPED_TRACE(std::string(face.name) + " " + pass.name());
            rtl = pass.language == QLatin1String("ar");
            src.live = channels;
            src.url = QStringLiteral("http://127.0.0.1:1/xmltv.php");
            src.restoring = false;
            src.hasData = false;
            src.info.reset();
            src.progress.reset();
            src.updates_ = 0;
            face.prepare();
            open(pass.language, pass.size);
            face.reach();
            EXPECT_TRUE(olvotest::layoutSound(*window, olvotest::kEveryRule));
            shoot(QStringLiteral("guide_layout_%1_%2_%3").arg(QLatin1String(face.name), pass.language).arg(pass.size.width()));
            close();
            GuideIndexCache::forget();
        }
    }
}

TEST_F(EpgGuideViewTest, GatesWithoutLiveChannelsKeepBackAndNowInTheHeader)
{
    struct Case {
        const char* name;
        GuideGate gate;
        bool noUrl;
    };
    const QList<Channel> channels = src.live;
    for (const Case& c : {Case{"needs_live", GuideGate::needsLive, false}, Case{"connecting", GuideGate::connecting, true}}) {
        SCOPED_TRACE(c.name);
        src.live.clear();
        src.url = c.noUrl ? std::nullopt : std::optional<QString>(QStringLiteral("http://127.0.0.1:1/xmltv.php"));
        src.restoring = c.noUrl;
        open();
        ASSERT_EQ(state->gate(), c.gate);
        EXPECT_TRUE(shown("guideHeader"));
        EXPECT_TRUE(shown("guideBack"));
        EXPECT_TRUE(shown("guideNowChip"));
        EXPECT_FALSE(shown("guideUpdateChip"));
        EXPECT_FALSE(shown("guideSearchStrip"));
        shoot(QStringLiteral("guide_gate_%1_header").arg(QLatin1String(c.name)));
        click(QStringLiteral("guideBack"));
        EXPECT_TRUE(olvotest::waitUntil([&] { return route.isNull(); })) << "Back by a click leaves the guide";
        EXPECT_EQ(nav->depth(), 1);
        close();
    }
    src.live = channels;
}

TEST_F(EpgGuideViewTest, TheRailShowsEachCategorysCount)
{
    src.live.clear();
    const QHash<QString, int> counts = {{"News", 3}, {"Sport", 1}, {"Kids", 2}};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        for (int i = 0; i < it.value(); ++i) {
            const Channel c = guideChannel(it.key() + QString::number(i), it.key() + QString::number(i), it.key());
            src.live.append(c);
            src.schedules.insert(c.id, guideSlots(local(6, 0), 20, 45, QStringLiteral("Show")));
        }
    openReady();
    for (int i = 0; i < counts.size(); ++i) {
        QQuickItem* label = findItem(view, QStringLiteral("guideRailLabel.%1").arg(i));
        QQuickItem* count = findItem(view, QStringLiteral("guideRailCount.%1").arg(i));
        ASSERT_TRUE(label && count && count->isVisible()) << i;
        const QString name = label->property("text").toString();
        ASSERT_TRUE(counts.contains(name)) << name.toStdString();
        EXPECT_EQ(count->property("text").toString(), QString::number(counts.value(name))) << name.toStdString();
        // The count sits after the label, on the same line.
        EXPECT_LE(sceneRect(label).right(), sceneRect(count).left()) << name.toStdString();
    }
}

TEST_F(EpgGuideViewTest, KeysAndClicksMoveThroughRailGridAndHeader)
{
    openReady();
    EXPECT_TRUE(shown("guideBody"));
    EXPECT_EQ(state->zone(), GuideZone::rail);
    shoot(QStringLiteral("guide_ready_rail"));

    // A held Down in the rail moves the highlight on every repeat and
    // commits once, after the glide.
    repeat(Qt::Key_Down, 3);
    EXPECT_EQ(state->railIndex(), 3);
    EXPECT_EQ(state->catIdx(), 0);
    time.advance(119);
    EXPECT_EQ(state->catIdx(), 0);
    time.advance(2);
    EXPECT_EQ(state->catIdx(), 3);
    settle();
    EXPECT_EQ(findItem(view, QStringLiteral("guideCategoryLabel"))->property("text").toString(), QStringLiteral("Movies"));

    // Right enters the grid on the programme airing now.
    press(Qt::Key_Right);
    ASSERT_EQ(state->zone(), GuideZone::grid);
    const GuideCur cur = state->cur();
    ASSERT_GE(cur.prog, 0);
    EXPECT_TRUE(shown(QStringLiteral("guideCell.%1.%2").arg(cur.row).arg(cur.prog)));
    EXPECT_TRUE(shown("guideNowLine"));
    // The details above follow the focus as it moves down a row.
    const QString timeBefore = findItem(view, QStringLiteral("guideDetailTime"))->property("text").toString();
    press(Qt::Key_Down);
    ASSERT_EQ(state->cur().row, 1);
    const EpgEntry& focused = state->rows().at(1).programmes.at(state->cur().prog);
    EXPECT_EQ(findItem(view, QStringLiteral("guideDetailTitle"))->property("text").toString(), focused.title);
    EXPECT_EQ(findItem(view, QStringLiteral("guideDetailTime"))->property("text").toString(), focused.timeRange(kZone));
    EXPECT_NE(focused.timeRange(kZone), timeBefore) << "the fixture's rows start apart";
    shoot(QStringLiteral("guide_grid_1280"));

    // A first click on a cell focuses it, a second plays the channel.
    const int row = 2;
    const QVariantList cells = state->cellsOf(row);
    ASSERT_GE(cells.size(), 2);
    const int prog = cells.at(1).toMap().value("prog").toInt();
    click(QStringLiteral("guideCell.%1.%2").arg(row).arg(prog));
    EXPECT_EQ(state->cur(), (GuideCur{row, prog}));
    EXPECT_TRUE(src.played.isEmpty());
    click(QStringLiteral("guideCell.%1.%2").arg(row).arg(prog));
    ASSERT_EQ(src.played.size(), 1);
    EXPECT_EQ(src.played.first(), state->rows().at(row).channel().id);

    // Up on the first row reaches the search strip, then the header; the
    // update chip is a click away.
    press(Qt::Key_Home);
    press(Qt::Key_Up);
    EXPECT_EQ(state->zone(), GuideZone::search);
    press(Qt::Key_Up);
    EXPECT_EQ(state->zone(), GuideZone::header);
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(state->headerItem(), 2);
    EXPECT_TRUE(shown("guideUpdateChip"));
    EXPECT_TRUE(shown("guideCaption"));
    shoot(QStringLiteral("guide_header_update_chip"));
    click(QStringLiteral("guideUpdateChip"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
    src.setProgress(GuideUpdateProgress{GuideUpdateStage::downloading, 30, 100, std::nullopt});
    settle();
    EXPECT_EQ(findItem(view, QStringLiteral("guideUpdateLabel"))->property("text").toString(), QStringLiteral("Updating… 30%"));
    EXPECT_TRUE(shown("guideBody")) << "the grid stays while the guide updates";
    click(QStringLiteral("guideUpdateChip"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    EXPECT_EQ(src.cancels, 1);

    // A click on a rail item opens its category in the grid.
    click(QStringLiteral("guideRailItem.1"));
    EXPECT_EQ(state->catIdx(), 1);
    EXPECT_EQ(state->zone(), GuideZone::grid);
}

TEST_F(EpgGuideViewTest, ArabicKeepsTheHeaderAndTheGridLeftToRight)
{
    openReady(QStringLiteral("ar"));
    press(Qt::Key_Right);
    ASSERT_EQ(state->zone(), GuideZone::grid);
    QQuickItem* rail = findItem(view, QStringLiteral("guideRail"));
    QQuickItem* grid = findItem(view, QStringLiteral("guideGrid"));
    ASSERT_TRUE(rail && grid);
    // The time axis runs left to right in every language: the rail stays
    // on the left of the grid.
    EXPECT_LT(rail->mapToScene(QPointF(0, 0)).x(), grid->mapToScene(QPointF(0, 0)).x());
    const GuideCur cur = state->cur();
    QQuickItem* cell = findItem(view, QStringLiteral("guideCell.%1.%2").arg(cur.row).arg(cur.prog));
    ASSERT_TRUE(cell && cell->isVisible());
    const QRectF r = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
    EXPECT_TRUE(QRectF(0, 0, 1280, 820).contains(r.intersected(QRectF(grid->mapToScene(QPointF(148, 0)), grid->size()))));
    EXPECT_GE(r.left(), grid->mapToScene(QPointF(148, 0)).x() - 1);
    EXPECT_EQ(findItem(view, QStringLiteral("guideCategoryLabel"))->property("text").toString(), QStringLiteral("News"));
    shoot(QStringLiteral("guide_arabic"));

    // The header's row runs left to right as well, each item in its own
    // place (none piled over the back chip): Back and the title at the
    // left, then the detail, then Now, Update and the clock at the right;
    // the arrows walk them as drawn.
    const QRectF back = sceneRect(findItem(view, QStringLiteral("guideBack")));
    const QRectF detail = sceneRect(findItem(view, QStringLiteral("guideDetail")));
    const QRectF now = sceneRect(findItem(view, QStringLiteral("guideNowChip")));
    const QRectF update = sceneRect(findItem(view, QStringLiteral("guideUpdateChip")));
    EXPECT_LT(back.right(), 1280 / 2);
    EXPECT_LE(back.right(), detail.left());
    EXPECT_LE(detail.right(), now.left());
    EXPECT_LT(now.right(), update.left());
    EXPECT_GT(update.left(), 1280 / 2);
    EXPECT_TRUE(olvotest::layoutSound(*window, olvotest::kEveryRule));
    press(Qt::Key_Home);
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    ASSERT_EQ(state->zone(), GuideZone::header);
    EXPECT_EQ(state->headerItem(), 0);
    press(Qt::Key_Right);
    EXPECT_EQ(state->headerItem(), 1);
    press(Qt::Key_Right);
    EXPECT_EQ(state->headerItem(), 2);
    press(Qt::Key_Left);
    EXPECT_EQ(state->headerItem(), 1);
    shoot(QStringLiteral("guide_arabic_header"));
}

// The rail's focused category, solid in the guide's own purple, is
// labelled in that purple's on-colour whatever the seller's accent.
TEST_F(EpgGuideViewTest, TheFocusedRailLabelReadsUnderEverySellerAccent)
{
    openReady();
    ASSERT_EQ(state->zone(), GuideZone::rail);
    press(Qt::Key_Down);
    QQuickItem* item = findItem(view, QStringLiteral("guideRailItem.%1").arg(state->railIndex()));
    ASSERT_TRUE(item);
    for (const QColor& accent : olvotest::sellerAccents()) {
        SCOPED_TRACE(accent.name().toStdString());
        ThemeTokens::instance().setBrand(BrandTheme{accent, BrandTheme::defaults().background, BrandTheme::defaults().surface, false});
        settle();
        const olvotest::TextContrast c = olvotest::textContrast(*window, item);
        EXPECT_GE(c.worst, 4.5) << c.what.toStdString();
    }
    ThemeTokens::instance().setBrand(BrandTheme::defaults());
}

// The header's clock is in 24 hours like the axis, the cells and the
// caption beside it, in languages whose other clocks show 12 hours.
TEST_F(EpgGuideViewTest, TheHeaderClockShowsTwentyFourHoursLikeTheAxis)
{
    const QRegularExpression h24(QStringLiteral("^\\d\\d:\\d\\d$"));
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        openReady(QString::fromLatin1(language));
        QQuickItem* clock = findItem(view, QStringLiteral("guideClockChip"));
        ASSERT_TRUE(clock && clock->isVisible());
        const QString shown = clock->property("timeText").toString();
        EXPECT_TRUE(h24.match(shown).hasMatch()) << shown.toStdString();
        EXPECT_EQ(shown, formatClock(AppClock::instance().value().time(), {}, {}, false, true));
        close();
    }
}

// The detail line names the channel, then its category, in the interface's
// reading order, whichever direction each name is written in.
TEST_F(EpgGuideViewTest, TheDetailLineReadsChannelThenCategoryInEitherLanguage)
{
    struct Case {
        QString language;
        QString channel;
        QString category;
    };
    const Case cases[] = {
        {QStringLiteral("en"), QStringLiteral("قناة الرياضة"), QStringLiteral("Sport")},
        {QStringLiteral("ar"), QStringLiteral("Sport TV (HD)"), QStringLiteral("رياضة")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        const Channel channel = guideChannel(QStringLiteral("1"), c.channel, c.category);
        src.live = {channel};
        src.schedules = {{channel.id, guideSlots(local(6, 0), 20, 45, QStringLiteral("Show"))}};
        openReady(c.language);
        press(Qt::Key_Right);
        ASSERT_EQ(state->zone(), GuideZone::grid);
        QQuickItem* line = findItem(view, QStringLiteral("guideDetailLine"));
        ASSERT_TRUE(line && line->isVisible());
        const QString text = line->property("text").toString();
        const qsizetype at = text.indexOf(c.channel);
        const qsizetype catAt = text.indexOf(c.category, at + c.channel.size());
        ASSERT_GE(at, 0);
        ASSERT_GT(catAt, at);
        const double channelX = olvotest::drawnX(text, int(at), Qt::LayoutDirectionAuto);
        const double categoryX = olvotest::drawnX(text, int(catAt), Qt::LayoutDirectionAuto);
        if (c.language == QLatin1String("ar"))
            EXPECT_GT(channelX, categoryX) << "the channel reads first, from the right";
        else
            EXPECT_LT(channelX, categoryX) << "the channel reads first, from the left";
        shoot(QStringLiteral("guide_detail_line_") + c.language);
        close();
    }
}

TEST_F(EpgGuideViewTest, SearchByKeysAndClicksInTheWindow)
{
    olvotest::LogCapture log;
    openReady();
    // Up from the rail reaches the strip; OK, on its release, starts typing.
    press(Qt::Key_Up);
    ASSERT_EQ(state->zone(), GuideZone::search);
    EXPECT_TRUE(shown("guideSearchStrip"));
    searchFor(QStringLiteral("channel"));
    EXPECT_TRUE(shown("guideSearchPanel"));
    EXPECT_TRUE(shown("guideResult.0"));
    shoot(QStringLiteral("guide_search_results"));
    // Down leaves the field for the results; a click on a result jumps.
    QTest::keyClick(window.get(), Qt::Key_Down);
    ASSERT_EQ(state->zone(), GuideZone::results);
    EXPECT_FALSE(state->editing());
    // OK at once, before any frame: the keys are the guide's again and the
    // first hit is taken.
    time.advance(200);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(state->zone(), GuideZone::grid);
    EXPECT_EQ(state->flashRow(), state->cur().row) << "the jump flashes the row it lands on";
    settle();

    // Back to the strip and the same results; a click on a result jumps.
    click(QStringLiteral("guideSearchStrip"));
    ASSERT_EQ(state->zone(), GuideZone::search);
    state->onSearchChanged(state->searchText());
    time.advance(200);
    ASSERT_TRUE(olvotest::waitUntil([&] {
        settle();
        return state->panelOpen() && state->searchView().kind == GuideSearchKind::results;
    }));
    click(QStringLiteral("guideResult.1"));
    EXPECT_EQ(state->zone(), GuideZone::grid);
    EXPECT_FALSE(shown("guideSearchPanel"));
    EXPECT_TRUE(shown("guideRowFlash"));
    shoot(QStringLiteral("guide_search_jump"));

    // The scrim closes the panel.
    click(QStringLiteral("guideSearchStrip"));
    ASSERT_EQ(state->zone(), GuideZone::search);
    state->onSearchChanged(state->searchText());
    time.advance(200);
    ASSERT_TRUE(olvotest::waitUntil([&] {
        settle();
        return state->panelOpen();
    }));
    QQuickItem* scrim = findItem(view, QStringLiteral("guideSearchScrim"));
    ASSERT_TRUE(scrim);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, scrim->mapToScene(QPointF(scrim->width() - 20, scrim->height() - 20)).toPoint());
    settle();
    EXPECT_FALSE(state->panelOpen());
    EXPECT_EQ(state->zone(), GuideZone::search);
    // Leaving the field while it holds the focus asks nothing of Qt that it
    // refuses (it would warn).
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("activeFocusOnTab"))) << line.toStdString();
}

namespace {
// The visible items named `name`.
QList<QQuickItem*> visibleNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    if (!root)
        return out;
    if (root->objectName() == name && root->isVisible())
        out << root;
    for (QQuickItem* c : root->childItems())
        out << visibleNamed(c, name);
    return out;
}
// How many visible items under `root` have a name starting with `prefix`.
qsizetype visiblePrefixed(QQuickItem* root, const QString& prefix)
{
    qsizetype n = root->isVisible() && root->objectName().startsWith(prefix) ? 1 : 0;
    for (QQuickItem* c : root->childItems())
        if (c->isVisible())
            n += visiblePrefixed(c, prefix);
    return n;
}
} // namespace

TEST_F(EpgGuideViewTest, GlowAndTheRailFadeFollowTheCalmFlag)
{
    for (const bool calmUi : {false, true}) {
        SCOPED_TRACE(calmUi ? "calm" : "not calm");
        calm = calmUi;
        openReady();
        ASSERT_EQ(state->zone(), GuideZone::rail);
        QQuickItem* rail = findItem(view, QStringLiteral("guideRail"));
        ASSERT_TRUE(rail);
        // The rail took the focus from the gate as the guide became ready.
        ASSERT_TRUE(olvotest::waitUntil([&] { return rail->opacity() == 1.0; }));
        EXPECT_TRUE(shown("guideRailTint"));
        // The focused rail item glows unless the device is calm.
        const QList<QQuickItem*> railGlow = visibleNamed(view, QStringLiteral("guideRailGlow"));
        ASSERT_EQ(railGlow.size(), calmUi ? 0 : 1);
        if (!calmUi) {
            EXPECT_EQ(sceneRect(railGlow.first()), sceneRect(findItem(view, QStringLiteral("guideRailItem.0"))).adjusted(6, 0, -6, -1));
        }

        // Right into the grid: the rail fades to half over 90 ms, or at once
        // when calm.
        time.advance(200);
        QTest::keyClick(window.get(), Qt::Key_Right);
        ASSERT_EQ(state->zone(), GuideZone::grid);
        if (calmUi) {
            EXPECT_EQ(rail->opacity(), 0.5);
        } else {
            EXPECT_EQ(rail->opacity(), 1.0) << "the fade has only begun";
            EXPECT_TRUE(olvotest::waitUntil([&] { return rail->opacity() == 0.5; }));
        }
        EXPECT_FALSE(shown("guideRailTint"));
        settle();

        // The focused cell glows around its own box, and the glow goes with
        // the cursor to the next row.
        for (int step = 0; step < 2; ++step) {
            const GuideCur cur = state->cur();
            QQuickItem* cell = findItem(view, QStringLiteral("guideCell.%1.%2").arg(cur.row).arg(cur.prog));
            ASSERT_TRUE(cell && cell->isVisible());
            const QList<QQuickItem*> glow = visibleNamed(view, QStringLiteral("guideCellGlow"));
            EXPECT_TRUE(visibleNamed(view, QStringLiteral("guideRailGlow")).isEmpty());
            ASSERT_EQ(glow.size(), calmUi ? 0 : 1);
            if (!calmUi) {
                EXPECT_EQ(sceneRect(glow.first()), sceneRect(cell));
            }
            press(Qt::Key_Down);
        }
        if (!calmUi)
            shoot(QStringLiteral("guide_cell_glow"));

        // Back into the rail: the fade runs the other way.
        press(Qt::Key_Home);
        time.advance(200);
        while (state->zone() == GuideZone::grid)
            QTest::keyClick(window.get(), Qt::Key_Left);
        ASSERT_EQ(state->zone(), GuideZone::rail);
        if (calmUi) {
            EXPECT_EQ(rail->opacity(), 1.0);
        }
        EXPECT_TRUE(olvotest::waitUntil([&] { return rail->opacity() == 1.0; }));

        close();
        GuideIndexCache::forget();
    }
}

TEST_F(EpgGuideViewTest, HeldDownScrollsRowsWhoseReusedItemsShowTheirOwnRow)
{
    src.live.clear();
    src.schedules.clear();
    for (int i = 0; i < 60; ++i) {
        Channel c = guideChannel(QString::number(i), QStringLiteral("Channel %1").arg(i), "News");
        src.live.append(c);
        src.schedules.insert(c.id, guideSlots(local(6, 0) + (i % 4) * 600'000, 24, 30 + 15 * (i % 3), QStringLiteral("Show %1").arg(i)));
    }
    openReady();
    press(Qt::Key_Right);
    ASSERT_EQ(state->zone(), GuideZone::grid);
    QPointer<QQuickItem> first = findItem(view, QStringLiteral("guideRow.0"));
    ASSERT_TRUE(first);

    // Held Down (auto-repeat) through 45 rows, well past the list's end.
    repeat(Qt::Key_Down, 45);
    ASSERT_EQ(state->cur().row, 45);
    QQuickItem* rows = findItem(view, QStringLiteral("guideRows"));
    ASSERT_TRUE(rows);
    const QRectF viewport = sceneRect(rows);
    EXPECT_TRUE(first) << "the first row's item went to the pool, not away";

    // Each visible row item names and draws its own row: one item per row,
    // its channel's name and the layout's cells, nothing left from the row
    // it showed before.
    int checked = 0;
    for (int r = 0; r < 60; ++r) {
        const QList<QQuickItem*> items = visibleNamed(view, QStringLiteral("guideRow.%1").arg(r));
        ASSERT_LE(items.size(), 1) << "row " << r;
        if (items.isEmpty() || !viewport.intersects(sceneRect(items.first())))
            continue;
        ++checked;
        QQuickItem* channel = findItem(items.first(), QStringLiteral("guideChannel.%1").arg(r));
        ASSERT_TRUE(channel);
        bool named = false;
        for (QQuickItem* c : channel->childItems())
            named = named || c->property("text").toString() == state->rows().at(r).name();
        EXPECT_TRUE(named) << "row " << r;
        const QList<GuideCellView> cells = state->cellViews(r);
        for (const GuideCellView& v : cells) {
            const QList<QQuickItem*> cell = visibleNamed(items.first(), QStringLiteral("guideCell.%1.%2").arg(r).arg(v.cell.prog));
            ASSERT_EQ(cell.size(), 1) << "row " << r << " programme " << v.cell.prog;
            EXPECT_DOUBLE_EQ(cell.first()->x(), v.cell.x);
            EXPECT_DOUBLE_EQ(cell.first()->width(), v.cell.width);
        }
        EXPECT_EQ(visiblePrefixed(items.first(), QStringLiteral("guideCell.")), cells.size()) << "row " << r;
    }
    EXPECT_GE(checked, 10);
    // The focused row lies inside the list.
    QQuickItem* focused = visibleNamed(view, QStringLiteral("guideRow.45")).value(0);
    ASSERT_TRUE(focused);
    EXPECT_TRUE(viewport.contains(sceneRect(focused)));
}
