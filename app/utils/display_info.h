#pragma once

// The facts of the display the app runs on, asked once of the host
// ("getDisplayInfo" on the device-identity channel, at most 2 s) and
// written to the developer log at start-up. A probe without facts is not
// kept, so the next one asks the host again; facts stay for the run.

#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>

class HostBridge;

struct DisplayInfo {
    int modeW = 0;
    int modeH = 0;
    double hz = 0;
    int winW = 0;
    int winH = 0;
    double density = 0;
    int maxModeW = 0;
    int maxModeH = 0;

    static constexpr int kTimeoutMs = 2000;

    // Facts of a reply map, or none (not a map, or neither a mode nor a
    // window width).
    static std::optional<DisplayInfo> parse(const QVariant& reply);
    static QCoro::Task<std::optional<DisplayInfo>> probe(HostBridge* bridge = nullptr);
    // The log record: {"ok":false}, or the facts with the physical-4K hint.
    static QString record(const std::optional<DisplayInfo>& info);
    static QCoro::Task<void> probeAndLog(HostBridge* bridge = nullptr, std::function<void(const QString&)> sink = {});
    // Forgets the cached facts (tests).
    static void resetForTests();
};
