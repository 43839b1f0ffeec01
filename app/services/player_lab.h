#pragma once

// The player's lab switches, loaded once from the preferences store.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>

enum class LabTeardown { normal, contain };
enum class LabVideoPath { standard, gpu };
enum class LabSurface { imageReader, surfaceTexture };

QString labText(LabTeardown v); // "LabTeardown.contain"
QString labText(LabVideoPath v);
QString labText(LabSurface v);

class PlayerLab {
public:
    static QCoro::Task<void> load();
    static LabTeardown teardown();
    static LabVideoPath videoPath();
    static LabSurface surface();
    static bool overlay();
    // Raised by every load.
    static int revision();
    static void reset();
};

class LabNative {
public:
    // Sends "setTestFlags" on the device-identity channel once per run,
    // waiting at most 3 s; every failure is ignored.
    static QCoro::Task<void> setTestFlags();
    // How the call reaches the host (method, arguments, limit in ms); the
    // host bridge unless a test installs another.
    using Invoker = std::function<QCoro::Task<void>(QString method, QVariantMap args, int timeoutMs)>;
    static void setInvoker(Invoker invoker);
    static void reset();
};
