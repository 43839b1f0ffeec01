// The settings screen (run under Xvfb with QT_QPA_PLATFORM=xcb for frame
// figures): from the push of its route to the first swapped frame with
// every row built (median of 20; the first push, which compiles the QML,
// is reported apart), and how many frames a language switch takes until
// the screen shows the new language.
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "screens/settings_screen.h"
#include "services/crash/crash_reporter.h"
#include "services/parental_service.h"
#include "services/playlists_repository.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "support/bench_support.h"
#include "support/quick_bench.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Measures how soon the settings screen appears and how soon it follows a change of language. Both
// cases build a Stage, which holds the services on a temporary prefs file and a window, and call
// push() to put the screen on that window's navigator. A Stage installs its Prefs as the shared
// instance and clears it at the end, so two must not live at once. The language belongs to a
// shared object that outlives the Stage, so each case sets English first.
int countTiles(QQuickItem* root)
{
    if (!root)
        return 0;
    // A tile is the item whose name is its key and that carries its row.
    int n = root->objectName().startsWith(QLatin1String("tile-")) && root->property("row").isValid() ? 1 : 0;
    // childItems() follows visual parents, so this finds items by where they are shown, not by
    // which object owns them.
    for (QQuickItem* c : root->childItems())
        n += countTiles(c);
    return n;
}

// The order of the members matters. The services hold pointers to prefs, whose file lies in dir;
// destruction runs in reverse, so the window goes first and the directory last.
struct Stage {
    QTemporaryDir dir;
    Prefs prefs{dir.path() + QStringLiteral("/prefs.json")};
    StorageService storage{&prefs};
    ParentalService parental{&prefs};
    ParentalGuard guard{&parental};
    CrashReporter crash{&prefs};
    PlaylistsRepository repo;
    olvobench::StackWindow win;

    Stage()
    {
        Prefs::installInstance(&prefs);
        win.open({1280, 820});
    }
    ~Stage()
    {
        // The window closes while the services and the shared Prefs are still there for its
        // screens.
        win.close();
        Prefs::installInstance(nullptr);
    }
    SettingsScreen* push()
    {
        SettingsDeps d;
        d.repo = &repo;
        d.guard = &guard;
        d.parental = &parental;
        d.storage = &storage;
        d.crash = &crash;
        d.navigator = &win.nav;
        auto* screen = new SettingsScreen(QStringLiteral("VN:4F:2A:91:0C:7E"), d);
        win.nav.pushRoute(olvobench::screenRoute(QStringLiteral("qrc:/Olvo/screens/SettingsScreen.qml"), screen));
        return screen;
    }
};

void BM_PushSettingsToFirstFrame(benchmark::State& state)
{
    Stage s;
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    std::vector<double> times;
    double first = -1;
    int tiles = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        s.push();
        const double ms = s.win.frames.next(t, 3000);
        // -1 marks that no push has been timed yet, so the first of the 21 results is kept apart
        // and 20 go into the list.
        if (first < 0)
            first = ms;
        else
            times.push_back(ms);
        // Counted before the event loop runs on, so rows built later do not add to the figure.
        tiles = countTiles(s.win.stack);
        olvobench::runLoopFor(50);
        s.win.nav.pop();
        olvobench::runLoopFor(50);
    }
    std::sort(times.begin(), times.end());
    state.counters["first_push_with_qml_compile_ms"] = first;
    // With 20 sorted times this is index 10, the upper of the two middle values.
    state.counters["push_to_frame_median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["push_to_frame_worst_ms"] = times.empty() ? 0 : times.back();
    state.counters["tiles_built"] = tiles;
}
BENCHMARK(BM_PushSettingsToFirstFrame)->Iterations(21)->Unit(benchmark::kMillisecond);

void BM_LanguageSwitchFrames(benchmark::State& state)
{
    Stage s;
    L10nQml::instance().setLanguage(QStringLiteral("en"));
    s.push();
    olvobench::runLoopFor(500);
    int framesWorst = 0;
    double msWorst = 0;
    int n = 0;
    for (auto _ : state) {
        // Starts with Arabic and alternates, so every iteration really changes the language.
        const QString code = n++ % 2 ? QStringLiteral("en") : QStringLiteral("ar");
        const QString want = code == QLatin1String("ar") ? QStringLiteral("الإعدادات") : QStringLiteral("Settings");
        int frames = 0;
        auto conn = QObject::connect(s.win.window.get(), &QQuickWindow::frameSwapped, s.win.window.get(), [&] { ++frames; },
                                     Qt::DirectConnection);
        QElapsedTimer t;
        t.start();
        L10nQml::instance().setLanguage(code);
        QQuickItem* title = olvobench::findItem(s.win.stack, QStringLiteral("settings-title"));
        int shownAt = -1;
        while (t.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // The text can change before anything is drawn, so a swapped frame is required as
            // well: new text with frames at 0 keeps waiting, and the next swap gives 1.
            if (shownAt < 0 && title && title->property("text").toString() == want && frames > 0) {
                shownAt = frames;
                break;
            }
        }
        // The lambda refers to this iteration's `frames`, so it must not stay connected beyond it.
        QObject::disconnect(conn);
        // A switch not seen within 2000 ms leaves shownAt at -1, which does not raise the worst
        // frame count; it shows in switch_worst_ms instead.
        framesWorst = std::max(framesWorst, shownAt);
        msWorst = std::max(msWorst, t.nsecsElapsed() / 1e6);
        olvobench::runLoopFor(100);
    }
    state.counters["frames_to_new_language_worst"] = framesWorst;
    state.counters["switch_worst_ms"] = msWorst;
    L10nQml::instance().setLanguage(QStringLiteral("en"));
}
BENCHMARK(BM_LanguageSwitchFrames)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
