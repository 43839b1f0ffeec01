#pragma once

// The device's playback diagnostics for the backend's one-line summary: the
// last engine route chosen for live and on-demand titles, and how often
// and why the native engine fell back. Every text that comes in is reduced
// to a short token first. Sending the line is a later step: a fallback only
// asks for a flush through the flush hook.

#include <QString>

#include <functional>

class DeviceDiagnostics {
public:
    static DeviceDiagnostics& instance();

    // "^[A-Za-z0-9:._\-]{1,40}$" passes unchanged; anything else is "-".
    static QString clean(const QString& text);

    void noteRoute(const QString& engine, bool live, const QString& reason);
    void noteFallback(const QString& reason);

    QString liveRoute() const { return _liveRoute; }
    QString vodRoute() const { return _vodRoute; }
    int fallbacks() const { return _fallbacks; }
    QString lastFallback() const { return _lastFallback; }

    // Called when a note asks for the summary to be sent.
    void setFlushHook(std::function<void()> hook) { _flushHook = std::move(hook); }
    // Back to the start-up state (tests).
    void reset();

private:
    QString _liveRoute = QStringLiteral("-");
    QString _vodRoute = QStringLiteral("-");
    int _fallbacks = 0;
    QString _lastFallback = QStringLiteral("-");
    std::function<void()> _flushHook;
};
