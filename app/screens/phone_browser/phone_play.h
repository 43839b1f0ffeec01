#pragma once

// Playing from the phone browser: a live channel, radio or movie goes
// through the PIN check, the stream URL check and the playback router; a
// series opens its page of seasons and episodes.

#include "models/channel.h"
#include "services/live_engine_router.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

class Route;

// What the play operations reach outside themselves; `fromApp` wires the
// application's services, tests hand in their own.
struct PhonePlayDeps {
    // The PIN check of an item (group title, name); false when refused.
    std::function<QCoro::Task<bool>(QObject* context, QString group, QString name)> ensureAllowed;
    std::function<QCoro::Task<void>(Channel movie)> adoptByIdentity;
    std::function<QCoro::Task<void>(QObject* context, Channel channel, LiveEngineRouter::OpenStandard open,
                                    int zapIndex, QList<Channel> zapList)>
        routerOpen;
    // Pushes a route and completes when it closes.
    std::function<QCoro::Task<void>(Route* route)> push;
    // A short notice: text, icon, milliseconds.
    std::function<void(QString text, QString icon, int ms)> snack;
    std::function<QString(const char* key)> text;

    static PhonePlayDeps fromApp();
};

namespace PhonePlay {
// The standard player's route for a channel the router hands back.
Route* playerRoute(const Channel& channel);
// Completes when playback ended or was refused. A `context` that goes away
// ends the flow without further effect; failures of the router reach the
// caller.
QCoro::Task<void> play(QObject* context, Channel channel, QList<Channel> zapList = {}, int zapIndex = 0,
                       PhonePlayDeps deps = PhonePlayDeps::fromApp());
QCoro::Task<void> openSeries(QObject* context, Channel channel, PhonePlayDeps deps = PhonePlayDeps::fromApp());
// The same, started from a view's action: a failure is written to the log
// and goes no further.
void playFromView(QObject* context, const Channel& channel, const QList<Channel>& zapList = {}, int zapIndex = 0,
                  PhonePlayDeps deps = PhonePlayDeps::fromApp());
} // namespace PhonePlay
