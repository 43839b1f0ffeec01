#pragma once

// The application's start-up sequence. The entry point (`olvo_app_main`,
// see engine/app_entry.h) runs these steps in order on the GUI thread; a
// step that is not built yet runs as an empty step and the log says so.

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class AppProvider;
class BinaryMessenger;
class OlvoPlayerApp;
class QQmlEngine;
class QQuickWindow;

// What the steps share. `window` and `engine` are null when start-up runs
// without a window (tests): steps that need them then do nothing.
struct StartupContext {
    QQuickWindow* window = nullptr;
    BinaryMessenger* messenger = nullptr;
    QQmlEngine* engine = nullptr;
    OlvoPlayerApp* root = nullptr;
    AppProvider* provider = nullptr;
};

struct StartupStep {
    QString name;
    // False while the service behind the step has not landed: the step then
    // does nothing and the log line reports it as empty.
    bool built = false;
    std::function<QCoro::Task<void>(StartupContext&)> run;
};

// The steps in the order of start-up: everything up to and including the
// root object, then what runs right after it.
QList<StartupStep> startupSteps();

// Runs `steps` one after the other. A step that throws is logged and the
// sequence goes on with the next. `onStep` is told each step before it runs.
QCoro::Task<void> runStartup(StartupContext& context, QList<StartupStep> steps,
                             std::function<void(const StartupStep&)> onStep = {});
