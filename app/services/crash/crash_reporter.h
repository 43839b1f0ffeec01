#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

class Clock;
#include "services/crash/crash_sink.h"
class Prefs;

// The only way out for crash reports. Custom keys and non-fatal events pass
// fixed allow-lists, every text is scrubbed, and nothing is sent while the
// user's setting is off. Limits per run: 20 non-fatal events (one name at
// most once per 60 s, at most 6 numbers each) and 400 breadcrumbs (at most
// one per 250 ms).
class CrashReporter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int setting READ settingIndex NOTIFY settingChanged)
public:
    enum class Setting { unknown, on, off };
    using Numbers = QList<QPair<QString, double>>;

    static constexpr const char* kSettingKey = "crash_reports_enabled_v1";
    static constexpr int kMaxNonFatalPerRun = 20;
    static constexpr qint64 kSameEventGapMs = 60'000;
    static constexpr int kMaxNumbers = 6;
    static constexpr int kMaxBreadcrumbsPerRun = 400;
    static constexpr qint64 kBreadcrumbGapMs = 250;

    // `sink` is owned by the reporter; defaults write JSON lines to the app-data dir.
    explicit CrashReporter(Prefs* prefs = nullptr, Clock* clock = nullptr, std::unique_ptr<CrashSink> sink = {},
                           QObject* parent = nullptr);
    ~CrashReporter() override;
    static CrashReporter& instance();

    // Start-up step: error hooks only (uncaught exceptions, fatal log
    // messages, fatal signals) and the scrubbing log filter. Nothing is sent yet.
    static void installHandlers();
    // After the first frame: reads the setting and, when it is on, starts
    // the sink and hands over what was kept meanwhile.
    void startAfterFirstFrame();

    Setting setting() const { return _setting; }
    int settingIndex() const { return static_cast<int>(_setting); }
    // Reads "crash_reports_enabled_v1" (default on).
    void loadSetting();
    // Stores the setting; off stops collection and deletes unsent reports.
    void setUserEnabled(bool enabled);

    // Allow-listed custom keys: "engine" ("compat"/"fast"), "fallback_used",
    // "cloudsync_paired", "sync_paused" (flags), "locale" (language code).
    bool setKey(const QString& key, const QVariant& value);
    void breadcrumb(const QString& text);
    void nonFatal(const QString& event, const Numbers& numbers = {});
    // A fatal error from the hooks.
    void recordFatal(const QString& message);

    static bool isAllowedEvent(const QString& event);
    static bool isValidNumberKey(const QString& key);
    static bool isAllowedKey(const QString& key, const QVariant& value);
    // "OlvoEvent: " + event + " key=value"… (valid numbers only, at most 6).
    static QString eventMessage(const QString& event, const Numbers& numbers);

    CrashSink* sink() const { return _sink.get(); }

signals:
    void settingChanged();

private:
    bool sending() const { return _started && _setting == Setting::on; }
    void startSink();
    void setSetting(Setting s);
    Prefs& prefs() const;
    Clock& clock() const;

    Prefs* _prefs;
    Clock* _clock;
    std::unique_ptr<CrashSink> _sink;
    Setting _setting = Setting::unknown;
    bool _started = false;     // after the first frame
    bool _sinkRunning = false;
    QHash<QString, QVariant> _keys;
    QList<QString> _pendingErrors; // recorded before the sink runs
    QHash<QString, qint64> _lastEvent;
    int _eventsThisRun = 0;
    int _breadcrumbsThisRun = 0;
    qint64 _lastBreadcrumb = -1;
};
