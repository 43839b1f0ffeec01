// Text entry under a real window (run it under Xvfb with QT_QPA_PLATFORM=xcb
// for frame figures): 100 characters typed into the field, 100 through the
// on-screen keyboard, and the loading panel's clock ticking for 60 s. Each
// reports the time from key event to the next swapped frame (mean, worst),
// the heap allocations per key inside the controllers, and for the panel
// the UI-loop cost of one tick and what it changed.
#include "support/alloc_counter.h"
#include "support/bench_support.h"
#include "support/quick_bench.h"
#include "utils/keyboard_state.h"
#include "widgets/section_loading_panel.h"
#include "widgets/tv_keyboard.h"
#include "widgets/tv_search_field.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// Shows one QML item from the resources in a 1280 by 800 window and counts the frames it swaps.
// Members are destroyed in reverse order, so the item goes before the window that shows it and the
// engine that made it; keep the declaration order.
struct View {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    olvobench::SwapWatch frames;

    View(const char* qml, const QVariantMap& props = {})
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent c(&engine, QUrl(QStringLiteral("qrc:/Olvo/") + QLatin1String(qml)));
        // The properties are set before the component completes. A failed load, or a root object
        // that is not a QQuickItem, leaves `root` null.
        root.reset(qobject_cast<QQuickItem*>(c.createWithInitialProperties(props)));
        window.resize(1280, 800);
        if (root) {
            // This sets the visual parent only; `root` stays owned by the unique_ptr.
            root->setParentItem(window.contentItem());
            root->setSize(QSizeF(1280, 800));
        }
        // Watching begins before show(), and the half second of event loop lets the window come up
        // before a benchmark takes its first figure.
        frames.watch(&window);
        window.show();
        window.requestActivate();
        olvobench::runLoopFor(500);
    }
    // Milliseconds until the next swapped frame (capped at 200).
    double untilFrame(const QElapsedTimer& since) { return frames.next(since, 200); }
    // sendEvent() delivers synchronously and takes no ownership, so the event can live on the
    // stack and its handlers have run by the time key() returns. The time to the frame is then
    // spent in untilFrame().
    void key(QEvent::Type type, int k, const QString& text)
    {
        QKeyEvent e(type, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &e);
    }
};

// Takes the frames by value because it sorts them: the worst is then the last element. Frames of
// 4, 10 and 7 ms give a mean of 7 and a worst of 10; an empty list gives zeros.
void report(benchmark::State& state, std::vector<double> frames)
{
    double sum = 0;
    for (double f : frames)
        sum += f;
    std::sort(frames.begin(), frames.end());
    state.counters["key_to_frame_mean_ms"] = frames.empty() ? 0 : sum / double(frames.size());
    state.counters["key_to_frame_worst_ms"] = frames.empty() ? 0 : frames.back();
    state.counters["keys"] = double(frames.size());
}

// Runs through a to z and starts over: 0 gives "a", 25 gives "z", 27 gives "b". The callers derive
// the key code from the same remainder, so code and text agree.
QString letterAt(int i) { return QString(QChar(u'a' + i % 26)); }

// A pass builds its own view and sets the counters anew, so it is registered for one iteration of
// 100 keys. The limit of 200 characters leaves room for all of them.
void BM_TypeIntoField(benchmark::State& state)
{
    for (auto _ : state) {
        View v("widgets/TvSearchField.qml", {{QStringLiteral("maxLength"), 200}});
        QQuickItem* input = v.root->findChild<QQuickItem*>(QStringLiteral("tvsearch-input"));
        // A window passes key events to its active focus item, so the input needs the focus before
        // the first key.
        input->forceActiveFocus();
        std::vector<double> frames;
        for (int i = 0; i < 100; ++i) {
            // Started before the press, so a figure covers both events and the wait. The next key
            // is sent only after a frame or the 200 ms cap, which keeps keys from sharing a
            // figure.
            QElapsedTimer t;
            t.start();
            v.key(QEvent::KeyPress, Qt::Key_A + i % 26, letterAt(i));
            v.key(QEvent::KeyRelease, Qt::Key_A + i % 26, letterAt(i));
            frames.push_back(v.untilFrame(t));
        }
        report(state, frames);
    }
}
BENCHMARK(BM_TypeIntoField)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TypeThroughKeyboard(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared before the view so that it outlives the panel, which holds its address and is
        // deleted with the view's root.
        OlvoTextController text;
        // The view needs the panel as an initial property, so it is created first without a parent
        // and handed to the root item afterwards.
        auto* panel = new TvKeyboardPanel(&text, QStringLiteral("Search"), 200, TvTextInputAction::search, QString(),
                                          TvTextCapitalization::none);
        View v("widgets/TvKeyboardPanel.qml", {{QStringLiteral("panel"), QVariant::fromValue<QObject*>(panel)}});
        panel->setParent(v.root.get());
        v.root->forceActiveFocus();
        std::vector<double> frames;
        // Cursor moves and OK presses: a right, then OK on the key.
        for (int i = 0; i < 100; ++i) {
            // One figure spans four events, a move and an OK. The "keys" counter therefore reads
            // 100 for 400 events sent.
            QElapsedTimer t;
            t.start();
            v.key(QEvent::KeyPress, Qt::Key_Right, {});
            v.key(QEvent::KeyRelease, Qt::Key_Right, {});
            v.key(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"));
            v.key(QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"));
            frames.push_back(v.untilFrame(t));
        }
        report(state, frames);
        // The length the text has reached after the 100 rounds, a check on how many OK presses
        // entered a character.
        state.counters["chars"] = double(text.text().size());
    }
}
BENCHMARK(BM_TypeThroughKeyboard)->Iterations(1)->Unit(benchmark::kMillisecond);

// Allocations inside the controllers per key, the text's own growth
// included (its capacity is reserved first, so what remains is theirs).
void BM_ControllerAllocationsPerKey(benchmark::State& state)
{
    // Drives both controllers directly, without window or QML, so scene graph work stays out of
    // the counts. The events are built before the loop for the same reason.
    TvSearchField field;
    field.setMaxLength(1 << 20);
    OlvoTextController panelText;
    TvKeyboardPanel panel(&panelText, {}, 1 << 20, TvTextInputAction::search, {}, TvTextCapitalization::none);
    TvKeyEvent press = TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_A);
    press.text = QStringLiteral("a");
    TvKeyEvent release = TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_A);
    TvKeyEvent right = TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Right);
    long long keys = 0;
    long long fieldAllocs = 0, panelAllocs = 0;
    for (auto _ : state) {
        long long before = olvobench::allocations();
        field.handleKey(press);
        field.handleKey(release);
        fieldAllocs += olvobench::allocations() - before;
        // Read again so that the field's allocations are not charged to the panel.
        before = olvobench::allocations();
        panel.handleKey(right);
        panel.handleKey(press);
        panelAllocs += olvobench::allocations() - before;
        ++keys;
        // Keeps the texts short over an unknown number of iterations, far below the limit of
        // 1,048,576. Clearing comes after both counts are taken, so its own allocations are left
        // out, though its time is in the loop's.
        if (field.text().size() > 4000) {
            field.textController()->clear();
            panelText.clear();
        }
    }
    state.counters["field_allocs_per_char"] = double(fieldAllocs) / double(keys);
    state.counters["keyboard_allocs_per_char"] = double(panelAllocs) / double(keys);
}
BENCHMARK(BM_ControllerAllocationsPerKey);

void BM_PanelTicks(benchmark::State& state)
{
    for (auto _ : state) {
        View v("widgets/SectionLoadingPanel.qml",
               {{QStringLiteral("title"), QStringLiteral("Movies")}, {QStringLiteral("stage"), QStringLiteral("downloading")}});
        auto* body = v.root->findChild<SectionLoadingBody*>();
        // With the panel's own timer stopped, the loop below decides when a tick happens and need
        // not wait a second for each.
        body->stopTimer();
        int dataChanges = 0, clockChanges = 0, hintChanges = 0;
        QObject::connect(body, &SectionLoadingBody::dataChanged, [&] { ++dataChanges; });
        QObject::connect(body, &SectionLoadingBody::clockChanged, [&] { ++clockChanges; });
        QObject::connect(body, &SectionLoadingBody::hintChanged, [&] { ++hintChanges; });
        double tickSum = 0, tickWorst = 0;
        std::vector<double> frames;
        for (int s = 0; s < 60; ++s) {
            QElapsedTimer t;
            t.start();
            body->tick();
            // Read before waiting for the frame, so it holds the tick and the slots it calls
            // directly: 250,000 ns become 0.25 ms. The frame figure uses the same timer and so
            // includes this time.
            const double ms = t.nsecsElapsed() / 1e6;
            tickSum += ms;
            tickWorst = std::max(tickWorst, ms);
            frames.push_back(v.untilFrame(t));
        }
        // The divisor is the number of ticks in the loop above; change them together, here and in
        // the frame mean.
        state.counters["tick_ui_mean_ms"] = tickSum / 60;
        state.counters["tick_ui_worst_ms"] = tickWorst;
        state.counters["tick_to_frame_mean_ms"] = [&] { double a = 0; for (double f : frames) a += f; return a / 60; }();
        state.counters["data_rebuilds"] = dataChanges;
        state.counters["clock_rebuilds"] = clockChanges;
        state.counters["hint_rebuilds"] = hintChanges;
    }
}
BENCHMARK(BM_PanelTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
