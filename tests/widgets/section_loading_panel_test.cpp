// The loading panel: status line, bar, steps, clock and hint rules, the
// clock tick touching only the clock and hint, and focus moving to Retry
// one frame after the panel failed.
#include "l10n/l10n_qml.h"
#include "services/catalog_load_diagnostics.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "utils/frame_scheduler.h"
#include "widgets/section_loading_panel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const AppLocalizations& en()
{
    static const AppLocalizations l = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    return l;
}

// The defaults describe a load that has just begun: nothing received, total unknown (-1) and no
// fraction.
LoadingPanelData data(const char* stage, qint64 received = 0, qint64 total = -1, std::optional<double> fraction = std::nullopt)
{
    return {QString::fromUtf8(stage), received, total, fraction};
}

TEST(SectionLoadingPanel, StatusLineAndBarByStage)
{
    struct Case {
        LoadingPanelData d;
        const char* line;
        std::optional<double> bar;
    };
    // Downloading takes its bar from received/total and needs a known total; preparing and saving
    // take theirs from fraction. Megabytes are units of 1,048,576 bytes, so 5,242,880 of
    // 20,971,520 reads 5.0 / 20.0 and 25%. Fractions are capped at 1, as 1.7 shows, and 0.005
    // rounds up to 1%. Saving has a bar but no percentage in its line, and an unknown stage falls
    // back to the general line.
    const Case cases[] = {
        {data("checking"), "Checking and retrieving Movies…", std::nullopt},
        {data("categories"), "Loading your Movies… 1/2 (categories)", std::nullopt},
        {data("downloading", 0, -1), "Loading your Movies… 2/2", std::nullopt},
        {data("downloading", 5'242'880, -1), "Loading your Movies… 2/2 (5.0 MB)", std::nullopt},
        {data("downloading", 5'242'880, 20'971'520), "Loading your Movies… 2/2 — 25% (5.0 / 20.0 MB)", 0.25},
        // Received above total: 100 and a full bar.
        {data("downloading", 30'000'000, 20'971'520), "Loading your Movies… 2/2 — 100% (28.6 / 20.0 MB)", 1.0},
        // Halves go away from zero: 12.5 % → 13.
        {data("downloading", 1, 8), "Loading your Movies… 2/2 — 13% (0.0 / 0.0 MB)", 0.125},
        {data("preparing", 0, -1, 0.504), "Preparing Movies… 50%", 0.504},
        {data("preparing", 0, -1, 0.005), "Preparing Movies… 1%", 0.005},
        {data("preparing", 0, -1, 1.7), "Preparing Movies… 100%", 1.0},
        {data("preparing"), "Preparing Movies…", std::nullopt},
        {data("saving", 0, -1, 0.5), "Saving Movies on this device…", 0.5},
        {data("saving"), "Saving Movies on this device…", std::nullopt},
        {data("error"), "Loading Movies…", std::nullopt},
        {data("Checking"), "Loading Movies…", std::nullopt}, // names are compared exactly
    };
    for (const Case& c : cases) {
        // Names the stage and byte count in a failure, since the rows share the same checks.
        SCOPED_TRACE(c.d.stage.toStdString() + " " + std::to_string(c.d.received));
        EXPECT_EQ(SectionLoadingPanel::lineFor(en(), QStringLiteral("Movies"), c.d), QString::fromUtf8(c.line));
        const std::optional<double> bar = SectionLoadingPanel::progressFor(c.d);
        // Compares presence first, so that both optionals hold a value when they are dereferenced
        // below.
        ASSERT_EQ(bar.has_value(), c.bar.has_value());
        if (bar) {
            EXPECT_DOUBLE_EQ(*bar, *c.bar);
        }
    }
}

TEST(SectionLoadingPanel, MegabytesStepsClockAndHints)
{
    EXPECT_EQ(SectionLoadingPanel::_mb(5'242'880), QStringLiteral("5.0"));
    EXPECT_EQ(SectionLoadingPanel::_mb(0), QStringLiteral("0.0"));
    EXPECT_EQ(SectionLoadingPanel::_mb(1'572'864), QStringLiteral("1.5"));

    // Minutes are not folded into hours: 3725 seconds is 62 * 60 + 5, shown as 62:05, and 6000
    // gives three digits. The first pair is spelled out because it fixes the element type of the
    // braced list.
    for (auto [s, text] : {std::pair{0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {3725, "62:05"}, {6000, "100:00"}})
        EXPECT_EQ(SectionLoadingBody::_clock(s), QString::fromLatin1(text)) << s;

    const QStringList panel = SectionLoadingPanel::panelSteps();
    // A second step list that contains saving but not categories, to show that the index depends
    // on the list passed in.
    const QStringList guide{QStringLiteral("checking"), QStringLiteral("downloading"), QStringLiteral("preparing"), QStringLiteral("saving")};
    EXPECT_EQ(SectionLoadingBody::stepIn(panel, QStringLiteral("categories")), 1);
    EXPECT_EQ(SectionLoadingBody::stepIn(panel, QStringLiteral("saving")), 3) << "saving outside the steps marks the last";
    EXPECT_EQ(SectionLoadingBody::stepIn(guide, QStringLiteral("saving")), 3);
    // Only saving has a fallback to the last step. Any other stage missing from the list gives -1,
    // and so does saving when the list is empty.
    EXPECT_EQ(SectionLoadingBody::stepIn(guide, QStringLiteral("categories")), -1);
    EXPECT_EQ(SectionLoadingBody::stepIn({}, QStringLiteral("saving")), -1);
    EXPECT_EQ(SectionLoadingBody::stepIn(panel, QStringLiteral("error")), -1);

    struct Hint {
        LoadingPanelData d;
        int elapsed;
        const char* hint; // null: none
    };
    // Each threshold is tested on both sides: 4 and 5 seconds for a download, 119 and 120 for
    // preparing. The waiting hint is for a download with no bytes yet, so 10 received bytes
    // suppress it even at 60 seconds. Checking has no hint even after 500.
    const Hint hints[] = {
        {data("downloading"), 4, nullptr},
        {data("downloading"), 5, "Waiting for your provider to respond…"},
        {data("downloading", 10), 60, nullptr},
        {data("preparing"), 119, nullptr},
        {data("preparing"), 120, "Still working — this device is a little slow. Please keep waiting."},
        {data("saving"), 500, "Still working — this device is a little slow. Please keep waiting."},
        {data("checking"), 500, nullptr},
    };
    for (const Hint& h : hints) {
        const auto got = SectionLoadingBody::defaultHint(en(), h.d, h.elapsed);
        if (h.hint)
            EXPECT_EQ(got.value_or(QString()), QString::fromUtf8(h.hint)) << h.d.stage.toStdString() << h.elapsed;
        else
            EXPECT_FALSE(got) << h.d.stage.toStdString() << h.elapsed;
    }
}

TEST(SectionLoadingBody, ATickChangesOnlyTheClockAndHintAndSurvivesNewData)
{
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    SectionLoadingBody body;
    // Stops the body's own timer so that the clock moves only through the tick calls here,
    // whatever time the test takes.
    body.stopTimer();
    body.setTitle(QStringLiteral("Live TV"));
    body.setSteps(SectionLoadingPanel::panelSteps());
    body.setData(data("downloading"));
    // The spies are attached after the setup calls, so the signals from those setters are not
    // counted.
    QSignalSpy dataSpy(&body, &SectionLoadingBody::dataChanged);
    QSignalSpy clockSpy(&body, &SectionLoadingBody::clockChanged);
    QSignalSpy hintSpy(&body, &SectionLoadingBody::hintChanged);
    for (int i = 0; i < 4; ++i)
        body.tick();
    EXPECT_EQ(dataSpy.count(), 0);
    EXPECT_EQ(clockSpy.count(), 4);
    EXPECT_EQ(hintSpy.count(), 0);
    EXPECT_TRUE(body.hint().isEmpty());
    // The fifth tick takes the clock to 5 seconds with no bytes received, which is where the
    // waiting hint begins; hence exactly one hint change.
    body.tick();
    EXPECT_EQ(hintSpy.count(), 1);
    EXPECT_EQ(body.hint(), QStringLiteral("Waiting for your provider to respond…"));
    EXPECT_EQ(body.clockText(), QStringLiteral("00:05"));

    // New data: the line changes, the clock keeps counting, the hint goes.
    body.setData(data("downloading", 5'242'880));
    EXPECT_EQ(body.line(), QStringLiteral("Loading your Live TV… 2/2 (5.0 MB)"));
    // The count survives setData, while the hint is worked out again from the new byte count and
    // disappears.
    EXPECT_EQ(body.clockText(), QStringLiteral("00:05"));
    EXPECT_TRUE(body.hint().isEmpty());
    EXPECT_EQ(body.stepIndex(), 2);

    // A caller's own line builder.
    body.setLineBuilder([](const AppLocalizations&, const LoadingPanelData& d) { return QStringLiteral("own ") + d.stage; });
    EXPECT_EQ(body.line(), QStringLiteral("own downloading"));
}

// Hosts the real QML panel with a frame scheduler driven by hand, so a test decides when the next
// frame happens. load fills root, which TearDown deletes; call it once per test, because a second
// call would overwrite the pointer and leak the first panel.
class PanelView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before any panel exists, so that work the panel defers to a frame lands in the
        // manual scheduler.
        FrameScheduler::install(&frames);
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        // Drops a failure reason recorded by an earlier test, which could otherwise show up in
        // this one's failure text.
        CatalogLoadDiagnostics::reset();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        window.resize(1280, 720);
        window.show();
    }
    void TearDown() override
    {
        // The panel goes while its scheduler is still installed, and before the warnings are
        // checked, so QML warnings raised during its destruction count too. Deleting a null root
        // is harmless.
        delete root;
        FrameScheduler::install(nullptr);
        // first() is evaluated only when the check fails, and then the list is not empty.
        EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
    }
    QQuickItem* load(const QVariantMap& props)
    {
        QQmlComponent c(&engine, QUrl(QStringLiteral("qrc:/Olvo/widgets/SectionLoadingPanel.qml")));
        root = qobject_cast<QQuickItem*>(c.createWithInitialProperties(props));
        EXPECT_TRUE(root) << c.errorString().toStdString();
        olvotest::appPage(window, engine, root);
        root->forceActiveFocus();
        return root;
    }
    QQuickItem* item(const char* name) { return olvotest::findItem(root, QString::fromLatin1(name)); }

    ManualFrameScheduler frames;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* root = nullptr;
    QList<QQmlError> warnings;
};

TEST_F(PanelView, FocusMovesToRetryOneFrameAfterFailing)
{
    load({{QStringLiteral("title"), QStringLiteral("Movies")}, {QStringLiteral("hasRetry"), true}});
    ASSERT_TRUE(item("panel-back")->hasActiveFocus()) << "not failed: the back button has focus";
    EXPECT_EQ(item("panel-line")->property("text").toString(), QStringLiteral("Checking and retrieving Movies…"));
    // The checking stage has no measurable progress, so the bar is hidden.
    EXPECT_FALSE(item("panel-progress")->isVisible());

    // Recorded before the panel fails, so the reason is there for the failure text to pick up as
    // its suffix.
    CatalogLoadDiagnostics::record(QStringLiteral("timeout"));
    root->setProperty("failed", true);
    // Setting failed swaps the content but leaves the focus move to the next frame, which happens
    // only when the test calls frame().
    EXPECT_FALSE(item("panel-retry")->hasActiveFocus()) << "not before the frame";
    frames.frame(16'000);
    EXPECT_TRUE(item("panel-retry")->hasActiveFocus());
    EXPECT_FALSE(item("panel-line")) << "the body is gone";
    auto* ctl = root->property("controller").value<SectionLoadingPanel*>();
    // Only the suffix is compared, which leaves the wording of the message free to change.
    EXPECT_TRUE(ctl->failureText().endsWith(QStringLiteral(" (timeout)")));

    // Back to loading: a new body, its clock from zero, no focus move.
    root->setProperty("failed", false);
    // Runs another frame so that a focus move or other work left queued by the failure would show
    // itself now.
    frames.frame(32'000);
    ASSERT_TRUE(item("panel-elapsed"));
    EXPECT_EQ(item("panel-elapsed")->property("text").toString(), QStringLiteral("00:00"));
}

TEST_F(PanelView, FailedWithoutRetryShowsNoButtonAndMovesNoFocus)
{
    load({{QStringLiteral("title"), QStringLiteral("Series")}, {QStringLiteral("failed"), true}});
    EXPECT_FALSE(item("panel-retry")->isVisible());
    EXPECT_TRUE(item("panel-back")->hasActiveFocus());
    // Checks the queue itself: without a Retry button no focus move may even be scheduled.
    EXPECT_FALSE(frames.hasPending());
}

TEST_F(PanelView, ShownFailedWithRetryStartsOnRetry)
{
    load({{QStringLiteral("failed"), true}, {QStringLiteral("hasRetry"), true}});
    // A panel created in the failed state focuses Retry without any frame being run, unlike one
    // that fails later.
    EXPECT_TRUE(item("panel-retry")->hasActiveFocus());
}

TEST_F(PanelView, StepMarkersAndBarFollowTheData)
{
    // The panel's own steps do not include saving, so the last marker, index 3, becomes the
    // current one.
    load({{QStringLiteral("title"), QStringLiteral("Movies")}, {QStringLiteral("stage"), QStringLiteral("saving")},
          {QStringLiteral("fraction"), 0.5}});
    const QColor accent = item("panel-step-3")->property("color").value<QColor>();
    const QColor done = item("panel-step-0")->property("color").value<QColor>();
    // The current step stands out by width as well as colour: 18 against 8 for the others.
    EXPECT_EQ(item("panel-step-3")->width(), 18);
    EXPECT_EQ(item("panel-step-2")->width(), 8);
    EXPECT_NE(accent, done);
    // Steps before the current one share one colour, so marker 0 can serve as the sample for done.
    EXPECT_EQ(item("panel-step-1")->property("color").value<QColor>(), done);
    EXPECT_TRUE(item("panel-progress")->isVisible());

    // Error matches no step, so the index is -1 and all four markers fall back to the dim colour
    // and the small width. The bar hides although fraction is still 0.5, because this stage
    // reports no progress.
    root->setProperty("stage", QStringLiteral("error"));
    const QColor dim = item("panel-step-0")->property("color").value<QColor>();
    EXPECT_NE(dim, done);
    for (const char* n : {"panel-step-1", "panel-step-2", "panel-step-3"}) {
        EXPECT_EQ(item(n)->property("color").value<QColor>(), dim) << n;
        EXPECT_EQ(item(n)->width(), 8) << n;
    }
    EXPECT_FALSE(item("panel-progress")->isVisible());
}

// Loading with its steps and bar, and failed with Retry, in English and
// Arabic at both window sizes.
TEST_F(PanelView, IsLaidOutSoundlyInEveryPass)
{
    // Fills the loading state as far as it goes, with a quarter of the bytes received, so that the
    // line carries its longest form and the bar takes part in the layout.
    load({{QStringLiteral("title"), QStringLiteral("Movies")}, {QStringLiteral("stage"), QStringLiteral("downloading")},
          {QStringLiteral("received"), 5'242'880}, {QStringLiteral("total"), 20'971'520}, {QStringLiteral("fraction"), 0.25},
          {QStringLiteral("hasRetry"), true}});
    // Confirms that the bar is really showing; a hidden one would leave the layout check with less
    // to examine.
    ASSERT_TRUE(item("panel-progress")->isVisible());
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(window, olvotest::kEveryRule)) << "loading";
    root->setProperty("failed", true);
    // Runs the deferred focus move first, so the second check sees the failed panel in its settled
    // state with Retry focused.
    frames.frame(16'000);
    ASSERT_TRUE(item("panel-retry")->hasActiveFocus());
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(window, olvotest::kEveryRule)) << "failed";
}

} // namespace
