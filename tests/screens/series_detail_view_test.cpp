// The series page's view over its state: the error view and its Retry,
// the content with its season pills and episode rows, taps on a pill and
// on a row, and a screenshot in build/artifacts/.
#include "screens/series_detail_screen.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <QDir>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using olvotest::findItem;

namespace {

QCoro::Task<void> recordPlay(QStringList* played, Channel channel)
{
    played->append(channel.name);
    co_return;
}

const char* kAnswer = R"({
    "info": {"plot": "<i>A plot</i>", "cast": "Ada Lane", "genre": "Drama", "rating": "8.4", "releaseDate": "2015-01-20"},
    "episodes": {"1": [{"id": "11", "episode_num": 1, "title": "<b>Pilot</b>", "info": {"duration": "00:42:00"}},
                       {"id": "12", "episode_num": 2, "title": "Second"}],
                 "2": [{"id": "21", "episode_num": 1, "title": "Back again"},
                       {"id": "22", "episode_num": 2, "title": "Onwards"}]}})";

} // namespace

class SeriesDetailViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        window.resize(1280, 820);
        engine.addImportPath(QStringLiteral("qrc:/"));
        SeriesDetailSources s;
        // A panel that refuses the connection: the page ends in its error view.
        s.record = []() {
            AuthStatus a;
            a.xtreamUrl = QStringLiteral("http://127.0.0.1:1");
            a.xtreamUsername = QStringLiteral("u");
            a.xtreamPassword = QStringLiteral("p");
            return std::optional<AuthStatus>(a);
        };
        s.frames = &frames;
        s.languageCode = QStringLiteral("en");
        s.openPlayer = [this](QObject*, Channel c) { return recordPlay(&played, std::move(c)); };
        state = std::make_unique<SeriesDetailScreenState>();
        state->setSources(s);
        Channel series;
        series.id = QStringLiteral("70000");
        series.name = QStringLiteral("Breaking Bad");
        series.groupTitle = QStringLiteral("Drama");
        series.type = QStringLiteral("series");
        state->setSeries(series);
        state->start();
        QQmlComponent component(&engine, SeriesDetailScreen::viewUrl());
        ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
        view = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state.get())}}));
        ASSERT_TRUE(view);
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(1280, 820));
        window.show();
        ASSERT_TRUE(olvotest::waitUntil([&] { return state->hasError(); }, 10000));
        ASSERT_TRUE(olvotest::waitForFrame(&window)); // the error view laid out
    }
    void TearDown() override
    {
        delete view;
        state.reset();
        Clock::install(nullptr);
    }

    bool shown(const QString& name)
    {
        QQuickItem* item = findItem(view, name);
        return item && item->isVisible();
    }

    void tap(const QString& name)
    {
        QQuickItem* item = findItem(view, name);
        ASSERT_TRUE(item) << name.toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        // What the tap changed is laid out before the next tap aims.
        ASSERT_TRUE(olvotest::waitForFrame(&window));
    }

    ManualClock clock;
    ManualFrameScheduler frames;
    QStringList played;
    std::unique_ptr<SeriesDetailScreenState> state;
    QQuickWindow window;
    QQmlEngine engine;
    QQuickItem* view = nullptr;
};

TEST_F(SeriesDetailViewTest, ErrorViewThenContentWithTapsOnPillsAndRows)
{
    EXPECT_TRUE(shown("seriesError"));
    EXPECT_FALSE(shown("seriesContent"));
    const int loads = state->loads();
    tap("seriesRetry");
    EXPECT_GT(state->loads(), loads);
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->hasError(); }, 10000));

    state->applyAnswer(QJsonDocument::fromJson(kAnswer).object());
    ASSERT_TRUE(olvotest::waitUntil([&] { return shown("seriesContent"); }));
    EXPECT_FALSE(shown("seriesError"));
    EXPECT_TRUE(shown("seriesPill1"));

    const QString dir = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    QDir().mkpath(dir);
    EXPECT_TRUE(window.grabWindow().save(dir + QStringLiteral("/series_detail_view.png")));

    tap("seriesPill1");
    EXPECT_EQ(state->selectedSeason(), "2");
    tap("seriesEpisode1");
    ASSERT_TRUE(olvotest::waitUntil([&] { return !played.isEmpty(); }));
    EXPECT_EQ(played, QStringList({"Breaking Bad S2 E2 \u00B7 Onwards"}));
    EXPECT_EQ(state->zone(), SeriesDetailScreenState::Zone::eps);
    EXPECT_EQ(state->episodeIndex(), 1);
}
