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

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* c : root->childItems())
        if (QQuickItem* hit = findItem(c, name))
            return hit;
    return nullptr;
}

int countTiles(QQuickItem* root)
{
    if (!root)
        return 0;
    // A tile is the item whose name is its key and that carries its row.
    int n = root->objectName().startsWith(QLatin1String("tile-")) && root->property("row").isValid() ? 1 : 0;
    for (QQuickItem* c : root->childItems())
        n += countTiles(c);
    return n;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Stage {
    QTemporaryDir dir;
    Prefs prefs{dir.path() + QStringLiteral("/prefs.json")};
    StorageService storage{&prefs};
    ParentalService parental{&prefs};
    ParentalGuard guard{&parental};
    CrashReporter crash{&prefs};
    PlaylistsRepository repo;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    Navigator nav;
    QQuickItem* stack = nullptr;
    bool swapped = false;

    Stage()
    {
        Prefs::installInstance(&prefs);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Olvo\nWindow { width: 1280; height: 820; visible: true; property alias stack: s\n"
                  "NavigatorStack { id: s; anchors.fill: parent; focus: true } }",
                  QUrl());
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        Navigator::setRoot(&nav);
        stack = window->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
        nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/widgets/GlowFocusCard.qml")), {}, RouteTransition{}));
        window->requestActivate();
        for (int i = 0; i < 100 && !window->isActive(); ++i)
            spin(20);
        spin(300);
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [this] { swapped = true; }, Qt::DirectConnection);
    }
    ~Stage()
    {
        window.reset();
        Navigator::setRoot(nullptr);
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
        d.navigator = &nav;
        auto* screen = new SettingsScreen(QStringLiteral("VN:4F:2A:91:0C:7E"), d);
        auto* route = new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/SettingsScreen.qml")),
                                {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}}, RouteTransition{});
        screen->setParent(route);
        screen->attachRoute(route);
        nav.pushRoute(route);
        return screen;
    }
    double waitFrame(QElapsedTimer& t)
    {
        swapped = false;
        while (!swapped && t.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return t.nsecsElapsed() / 1e6;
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
        const double ms = s.waitFrame(t);
        if (first < 0)
            first = ms;
        else
            times.push_back(ms);
        tiles = countTiles(s.stack);
        spin(50);
        s.nav.pop();
        spin(50);
    }
    std::sort(times.begin(), times.end());
    state.counters["first_push_with_qml_compile_ms"] = first;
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
    spin(500);
    int framesWorst = 0;
    double msWorst = 0;
    int n = 0;
    for (auto _ : state) {
        const QString code = n++ % 2 ? QStringLiteral("en") : QStringLiteral("ar");
        const QString want = code == QLatin1String("ar") ? QStringLiteral("الإعدادات") : QStringLiteral("Settings");
        int frames = 0;
        auto conn = QObject::connect(s.window.get(), &QQuickWindow::frameSwapped, s.window.get(), [&] { ++frames; },
                                     Qt::DirectConnection);
        QElapsedTimer t;
        t.start();
        L10nQml::instance().setLanguage(code);
        QQuickItem* title = findItem(s.stack, QStringLiteral("settings-title"));
        int shownAt = -1;
        while (t.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (shownAt < 0 && title && title->property("text").toString() == want && frames > 0) {
                shownAt = frames;
                break;
            }
        }
        QObject::disconnect(conn);
        framesWorst = std::max(framesWorst, shownAt);
        msWorst = std::max(msWorst, t.nsecsElapsed() / 1e6);
        spin(100);
    }
    state.counters["frames_to_new_language_worst"] = framesWorst;
    state.counters["switch_worst_ms"] = msWorst;
    L10nQml::instance().setLanguage(QStringLiteral("en"));
}
BENCHMARK(BM_LanguageSwitchFrames)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
