// The series page's view over its state: the error view and its Retry,
// the content with its season pills and episode rows, taps on a pill and
// on a row, the page mirrored in Arabic, the layout of each face in both
// directions and sizes, and screenshots in build/artifacts/.
#include "l10n/l10n_qml.h"
#include "screens/series_detail_screen.h"
#include "support/drawn_text.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <QDir>
#include <QJsonArray>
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

// Twenty seasons of two episodes: more pills than the row shows.
QJsonObject manySeasons()
{
    QJsonObject episodes;
    for (int season = 1; season <= 20; ++season) {
        QJsonArray list;
        for (int e = 1; e <= 2; ++e)
            list.append(QJsonObject{{"id", QString::number(season * 100 + e)}, {"episode_num", e},
                                    {"title", QStringLiteral("Chapter %1").arg(e)},
                                    {"info", QJsonObject{{"duration", "00:45:00"}, {"plot", "What happens in it."}}}});
        episodes.insert(QString::number(season), list);
    }
    return QJsonObject{{"info", QJsonObject{{"plot", "A long plot."}, {"genre", "Drama"}}}, {"episodes", episodes}};
}

} // namespace

class SeriesDetailViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        open();
    }
    // The page in `language` at `size`, ended in its error view (the panel
    // refuses the connection).
    void open(const QString& language = QStringLiteral("en"), QSize size = QSize(1280, 820))
    {
        close();
        L10nQml::instance().setLanguage(language);
        window.resize(size);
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
        s.languageCode = language;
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
        view->setSize(QSizeF(size));
        window.show();
        ASSERT_TRUE(olvotest::waitUntil([&] { return state->hasError(); }, 10000));
        ASSERT_TRUE(olvotest::waitForFrame(&window)); // the error view laid out
    }
    void TearDown() override
    {
        close();
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        Clock::install(nullptr);
        for (const QQmlError& w : warnings)
            ADD_FAILURE() << w.toString().toStdString();
    }
    void close()
    {
        delete view;
        view = nullptr;
        state.reset();
    }
    void showContent(const QJsonObject& answer)
    {
        state->applyAnswer(answer);
        ASSERT_TRUE(olvotest::waitUntil([&] { return shown("seriesContent"); }));
        ASSERT_TRUE(olvotest::waitForFrame(&window));
    }
    void press(int key)
    {
        clock.advance(200); // past the OK debounce
        QTest::keyClick(&window, Qt::Key(key));
        frames.frame(0); // the page's scroll requests wait for its next frame
        ASSERT_TRUE(olvotest::waitForFrame(&window));
    }
    QRectF sceneRect(const QString& name)
    {
        QQuickItem* item = findItem(view, name);
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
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
    QList<QQmlError> warnings;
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

// In Arabic the page reads from the right: Back and the hero at the right,
// each episode row's thumbnail at the right with its title, duration and
// plot beside it; a season pill focused far along the row is brought into
// view.
TEST_F(SeriesDetailViewTest, ArabicMirrorsThePageWithEpisodeWordsAndTheFocusedPillInView)
{
    open(QStringLiteral("ar"));
    showContent(manySeasons());
    const double width = 1280;
    EXPECT_GT(sceneRect("seriesBack").left(), width / 2);
    EXPECT_GT(olvotest::inkRect(findItem(view, QStringLiteral("seriesTitle"))).right(), width - 60);
    EXPECT_GT(sceneRect("seriesChip").right(), width - 60);
    EXPECT_GT(sceneRect("seriesActions").right(), width - 60);
    EXPECT_GT(olvotest::inkRect(findItem(view, QStringLiteral("seriesPlot"))).right(), width - 60);

    const QRectF row = sceneRect("seriesEpisode0");
    const QRectF thumb = sceneRect("seriesThumb0");
    QQuickItem* title = findItem(view, QStringLiteral("seriesEpisodeTitle0"));
    ASSERT_TRUE(title);
    const QRectF words = olvotest::inkRect(title);
    EXPECT_GT(thumb.left(), row.center().x()) << "the thumbnail starts the row on the right";
    EXPECT_GT(words.width(), 20) << "the title has room beside the thumbnail";
    EXPECT_LT(words.right(), thumb.left());
    EXPECT_GT(words.right(), thumb.left() - 40) << "the title starts beside the thumbnail";

    // Down to the pills; Left walks toward the row's end in Arabic.
    press(Qt::Key_Down);
    ASSERT_EQ(state->zone(), SeriesDetailScreenState::Zone::seasons);
    for (int i = 0; i < 19; ++i)
        press(Qt::Key_Left);
    ASSERT_EQ(state->seasonIndex(), 19);
    const QRectF strip = sceneRect("seriesSeasons");
    EXPECT_TRUE(olvotest::waitUntil([&] {
        const QRectF pill = sceneRect("seriesPill19");
        return !pill.isEmpty() && strip.adjusted(-1, -1, 1, 1).contains(pill);
    })) << "the focused pill is scrolled into the row";
    EXPECT_TRUE(olvotest::layoutSound(window, olvotest::kEveryRule));
    EXPECT_TRUE(olvotest::saveShot(window, QStringLiteral("series_detail_arabic.png")));
}

// Each face of the page in English and Arabic at both window sizes: the
// error view, the content with the actions focused, a season pill far along
// the row focused, and an episode row focused.
TEST_F(SeriesDetailViewTest, EveryFaceIsLaidOutSoundlyInBothDirectionsAndSizes)
{
    struct Face {
        const char* name;
        std::function<void(bool rtl)> reach;
    };
    const std::vector<Face> faces = {
        {"error", [](bool) {}},
        {"actions", [&](bool) { showContent(manySeasons()); }},
        {"seasons", [&](bool rtl) {
             showContent(manySeasons());
             press(Qt::Key_Down);
             for (int i = 0; i < 15; ++i)
                 press(rtl ? Qt::Key_Left : Qt::Key_Right);
             QQuickItem* pills = findItem(view, QStringLiteral("seriesSeasons"));
             ASSERT_TRUE(olvotest::waitUntil([&] { return !pills->property("moving").toBool() && !pills->property("flicking").toBool(); }));
         }},
        {"episodes", [&](bool) {
             showContent(manySeasons());
             press(Qt::Key_Down);
             press(Qt::Key_Down);
             press(Qt::Key_Down);
             ASSERT_EQ(state->zone(), SeriesDetailScreenState::Zone::eps);
         }},
    };
    for (const Face& face : faces) {
        for (const olvotest::LayoutPass& pass : olvotest::layoutPasses()) {
            SCOPED_TRACE(std::string(face.name) + " " + pass.name());
            open(pass.language, pass.size);
            face.reach(pass.language == QLatin1String("ar"));
            EXPECT_TRUE(olvotest::layoutSound(window, olvotest::kEveryRule));
            EXPECT_TRUE(olvotest::saveShot(window, QStringLiteral("series_layout_%1_%2_%3.png")
                                                       .arg(QLatin1String(face.name), pass.language)
                                                       .arg(pass.size.width())));
        }
    }
}
