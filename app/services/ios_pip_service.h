#pragma once

// The bridge to a platform's native picture-in-picture player on the
// "olvo/pip" method channel. This desktop host has no native side: `start`
// answers false at once and sends nothing, so playback never leaves the
// app. The incoming calls ("restore", "closed") are still answered, and
// each reports to the pending callback of a hand-off at most once.

#include "models/stream_headers.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <functional>

class BinaryMessenger;

class IosPip {
public:
    using PositionCallback = std::function<void(qint64 positionMs)>;
    static constexpr const char* kChannel = "olvo/pip";

    // The process-wide bridge; created on first use over the host messenger.
    static IosPip& instance();
    // A bridge on `messenger` (tests); installs the incoming-call handler.
    explicit IosPip(BinaryMessenger* messenger);
    ~IosPip();
    IosPip(const IosPip&) = delete;
    IosPip& operator=(const IosPip&) = delete;

    // Whether this host has a native picture-in-picture side (never here).
    bool available() const { return false; }

    // Asks the native side to take over `url`; true when it did. Without a
    // native side: false, nothing sent, the callbacks not kept.
    QCoro::Task<bool> start(HeaderList headers, bool live, PositionCallback onClosed, PositionCallback onRestore,
                            qint64 startMs, QString url);

    // The URL handed over: a film's current open URL; a live channel's route
    // URL trimmed, without the raw-TS marker and with ".ts" made ".m3u8".
    static QString pipUrl(const QString& openUrl, bool live, const QString& routeUrl);

    // An incoming call from the native side (also what the channel handler
    // runs): "restore" or "closed" with {"positionMs": int}.
    void onNativeCall(const QString& method, const QVariant& arguments);

    // What a hand-off in flight waits for (none at rest).
    bool pending() const { return bool(_pendingRestore) || bool(_pendingClosed); }

protected:
    PositionCallback _pendingRestore;
    PositionCallback _pendingClosed;

private:
    BinaryMessenger* _messenger;
};
