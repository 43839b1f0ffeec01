/*
 * Keeps one window with a navigator stack for the whole run. A benchmark pushes a route on `nav`,
 * and playerScreenOf() then turns the event loop until the item tree holds that route's screen
 * with its controller and video item. clear() empties the stack and waits for the engines to be
 * disposed.
 */
#pragma once

// The app's route stack in a window, for benchmarks that push player
// screens and read their controller and video item.
#include "support/bench_support.h"
#include "support/mpv_peer.h"
#include "support/quick_bench.h"

#include "navigation/navigator.h"
#include "screens/player_screen.h"
#include "services/player_engine_gate.h"
#include "widgets/mpv_video_item.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace olvobench {

// Members are destroyed in reverse order, so the stack goes before the navigator, engine and
// window it uses.
struct PlayerShell {
    QQuickWindow window;
    QQmlEngine engine;
    Navigator nav;
    std::unique_ptr<QObject> stack;

    PlayerShell()
    {
        window.resize(1280, 720);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent c(&engine, QUrl(QStringLiteral("qrc:/Olvo/navigation/NavigatorStack.qml")));
        stack.reset(c.createWithInitialProperties({{"navigator", QVariant::fromValue<QObject*>(&nav)}}));
        if (auto* item = qobject_cast<QQuickItem*>(stack.get())) {
            // Sets the visual parent only; `stack` still owns the item.
            item->setParentItem(window.contentItem());
            item->setSize(QSizeF(1280, 720));
        }
        window.show();
    }
    // The player screen of `route`.
    QQuickItem* screenOf(Route* route) const
    {
        QList<QQuickItem*> all;
        collectItems(window.contentItem(), QStringLiteral("playerScreen"), all);
        // Several player screens can be in the tree at once, so the controller's route decides
        // which one is meant.
        for (QQuickItem* s : all) {
            auto* p = s->property("controller").value<PlayerController*>();
            if (p && p->route() == route)
                return s;
        }
        return nullptr;
    }
    void clear()
    {
        while (nav.depth() > 0)
            nav.pop();
        // Engines may still be shutting down after the pops, and that work would fall into the
        // next measurement. The wait ends after 15 seconds either way.
        waitFor([] { return PlayerEngineGate::pendingDisposals() == 0; }, 15000);
    }
};

inline PlayerShell& playerShell()
{
    // Never deleted, so its Qt objects are not torn down by static destruction after the
    // application object has gone.
    static PlayerShell* s = new PlayerShell; // lives for the run
    return *s;
}

struct PlayerScreenParts {
    QQuickItem* item = nullptr;
    PlayerController* player = nullptr;
    MpvVideoItem* video = nullptr;
};

// The screen of `route` once it shows its controller and video item.
inline PlayerScreenParts playerScreenOf(Route* route)
{
    PlayerScreenParts s;
    // The wait's result is dropped: after 5 seconds the parts come back as they are, so a caller
    // must check them for null.
    waitFor([&] {
        s.item = playerShell().screenOf(route);
        if (!s.item)
            return false;
        s.player = s.item->property("controller").value<PlayerController*>();
        QList<QQuickItem*> v;
        collectItems(s.item, QStringLiteral("playerVideo"), v);
        s.video = v.isEmpty() ? nullptr : qobject_cast<MpvVideoItem*>(v.first());
        return s.player && s.video;
    }, 5000);
    return s;
}

} // namespace olvobench
