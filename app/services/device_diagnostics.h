#pragma once

// The device's one-line diagnostics for the backend: the last engine route
// chosen for live and on-demand titles, how often and why the native engine
// fell back, the last catalogue-load failure, the screen size and the
// device tier. Every text that comes in is reduced to a short token. The
// line is posted to the backend's "device-info" function at most once per
// 15 minutes, never the same line twice in a row, at most eight times a
// local day, and never while the user has turned crash reports off. Notes
// ask for a flush 20 s later; start-up asks for one after 90 s; both share
// one timer, so bursts give one flush.

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class CrashReporter;
class HttpClient;
class Prefs;

class DeviceDiagnostics : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartDelayMs = 90'000;
    static constexpr int kFlushDelayMs = 20'000;
    static constexpr qint64 kMinGapMs = 900'000;
    static constexpr int kMaxPerDay = 8;
    static constexpr int kMaxLine = 180;
    static constexpr int kTimeoutMs = 8000;
    static constexpr const char* kSentKey = "device_diag_sent_v1";

    static DeviceDiagnostics& instance();

    // "^[A-Za-z0-9:._\-]{1,40}$" passes unchanged; anything else is "-".
    static QString clean(const QString& text);

    void noteRoute(const QString& engine, bool live, const QString& reason);
    void noteFallback(const QString& reason);
    void noteCatalog(const QString& code);
    void scheduleStartSnapshot();

    // The line for a screen size (none: no "res=" field).
    QString compose(std::optional<QSize> screen) const;
    // Sends one line if the limits allow; true only for a 200 answer.
    QCoro::Task<bool> flush();

    QString liveRoute() const { return _liveRoute; }
    QString vodRoute() const { return _vodRoute; }
    int fallbacks() const { return _fallbacks; }
    QString lastFallback() const { return _lastFallback; }
    std::optional<QString> catalogCode() const { return _catalogCode; }
    // The pending flush timer's interval, or none (tests).
    std::optional<int> pendingFlushMs() const;

    // Seams: where it reads and posts (default: the app's).
    struct Deps {
        Prefs* prefs = nullptr;
        HttpClient* http = nullptr;
        CrashReporter* crash = nullptr;
        std::function<QUrl()> endpoint;   // functions base + "/device-info"
        std::function<QString()> appKey;
        std::function<std::optional<QSize>()> screen;
        std::function<QString()> tier;    // "low", "mid" or "high"
        std::function<bool()> profileMatched;
    };
    void setDeps(Deps deps) { _deps = std::move(deps); }
    // Called when a note asks for a flush (default: the 20 s timer).
    void setFlushHook(std::function<void()> hook) { _flushHook = std::move(hook); }
    // Back to the start-up state (tests).
    void reset();

private:
    DeviceDiagnostics();
    void scheduleFlush();
    void arm(int ms);
    QCoro::Task<std::optional<int>> post(QString mac, QString line);

    QString _liveRoute = QStringLiteral("-");
    QString _vodRoute = QStringLiteral("-");
    int _fallbacks = 0;
    QString _lastFallback = QStringLiteral("-");
    std::optional<QString> _catalogCode;
    bool _busy = false;
    QTimer _timer;
    Deps _deps;
    std::function<void()> _flushHook;
};
