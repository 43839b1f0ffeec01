#pragma once

// The header status cluster: the provider-account chip and the clock. The
// chip's model is derived from the device record and the provider account
// of the active playlist, which the app core hands in as plain values.

#include <QColor>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

enum class AppStatusKind { hidden, active, providerExpired, banned, unverified };
QString appStatusKindText(AppStatusKind kind); // "AppStatusKind.banned"

// What the chip reads of the device record.
struct DeviceRecordView {
    QString status; // "unknown" when the backend was unreachable
};

// What the chip reads of the provider account: its flags, the remaining
// time, and the two answers of the account's status texts.
struct ProviderAccountView {
    bool banned = false;
    bool expired = false;
    std::optional<qint64> remainingSeconds;
    bool disabled = false;             // the account's "is disabled" answer
    std::optional<QString> statusText; // the account's localised status text
    bool operator==(const ProviderAccountView&) const = default;
};

// The chip's own texts (localised by the caller).
struct AppStatusTexts {
    QString active = QStringLiteral("Active");
    QString providerExpired = QStringLiteral("Provider Expired");
    QString banned = QStringLiteral("Banned");
};

struct AppStatusModel {
    AppStatusKind kind = AppStatusKind::hidden;
    std::optional<ProviderAccountView> subscription;

    static AppStatusModel hiddenModel() { return {}; }
    static AppStatusModel from(const std::optional<DeviceRecordView>& record,
                               const std::optional<ProviderAccountView>& account);
    QString label(const AppStatusTexts& texts) const;

    // Equal by kind alone.
    bool operator==(const AppStatusModel& o) const { return kind == o.kind; }
};
inline size_t qHash(const AppStatusModel& m, size_t seed = 0) { return ::qHash(int(m.kind), seed); }

// Colour of a kind's chip; invalid for kinds without a chip.
QColor appStatusKindColor(AppStatusKind kind);

namespace AppStatusPlacement {
constexpr double kClusterMinWidth = 520;
constexpr double kTvBrowserStatusMinWidth = 600;
inline bool fits(double windowWidth) { return windowWidth >= kClusterMinWidth; }
// `homeClock`: the clock chip's place in the home screen's header stack.
constexpr double kHomeClockTop = 7;
constexpr double kHomeClockRight = 58;
}

// The clock format of the header clock.
struct ClockFormat {
    bool use24h = true;
    QString am = QStringLiteral("AM");
    QString pm = QStringLiteral("PM");
    bool periodFirst = false;
    bool operator==(const ClockFormat&) const = default;
};

namespace app_status_bar {
// From the force flag, the view's always-24-hour setting and the locale's
// time-of-day pattern (no locale: 24-hour).
ClockFormat _resolveFormat(bool force24h, bool alwaysUse24h, const QLocale* locale);
}

// The connected chip: follows the app core's notifications. The label is
// recomputed on every notification, so a new status text under the same
// kind (Active → Trial) shows at once.
class ConnectedStatusChip : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int kind READ kindValue NOTIFY kindChanged FINAL)
    Q_PROPERTY(bool shown READ shown NOTIFY kindChanged FINAL)
    Q_PROPERTY(QColor color READ color NOTIFY kindChanged FINAL)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged FINAL)
    // The application state it follows (`appProvider` in the views).
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged FINAL)
public:
    explicit ConnectedStatusChip(QObject* parent = nullptr) : QObject(parent) {}

    // Follows the device record, the provider account and the language of
    // `source` (an AppProvider); anything else, or none, hides the chip.
    void setSource(QObject* source);
    QObject* source() const { return _source; }

    // Called whenever the app core notifies.
    void update(const std::optional<DeviceRecordView>& record, const std::optional<ProviderAccountView>& account);
    void setTexts(const AppStatusTexts& texts);

    const AppStatusModel& model() const { return _model; }
    AppStatusKind kind() const { return _model.kind; }
    int kindValue() const { return int(_model.kind); }
    bool shown() const { return _model.kind != AppStatusKind::hidden && _model.kind != AppStatusKind::unverified; }
    QColor color() const { return appStatusKindColor(_model.kind); }
    QString label() const { return _label; }

signals:
    void kindChanged();
    void labelChanged();
    void sourceChanged();

private:
    void relabel();
    void refreshFromSource();
    QPointer<QObject> _source;
    QMetaObject::Connection _sourceConnection;
    AppStatusModel _model;
    AppStatusTexts _texts;
    QString _label;
};

class AppClock;

// The text of every clock of the app: the shared minute clock in the format
// the app's language asks for (12 hours with its own period words in
// English and Arabic, 24 hours in German). It follows the clock and a
// language switch at once, and only while it exists.
class AppClockTextController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool force24h READ force24h WRITE setForce24h NOTIFY textChanged FINAL)
    Q_PROPERTY(QString text READ text NOTIFY textChanged FINAL)
public:
    explicit AppClockTextController(QObject* parent = nullptr);
    // Tests pass their own clock, and a locale that then stays.
    AppClockTextController(AppClock* clock, std::optional<QLocale> locale, QObject* parent = nullptr);

    bool force24h() const { return _force24h; }
    void setForce24h(bool v);
    QString text() const { return _text; }

signals:
    void textChanged();

private:
    void refresh();
    QLocale locale() const;
    AppClock* _clock;
    std::optional<QLocale> _locale; // none: the app's language
    bool _force24h = false;
    QString _text;
};

// QML face of the pure rules of the cluster.
class StatusPlacementRules : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StatusPlacement)
    QML_SINGLETON
public:
    Q_INVOKABLE bool fits(double windowWidth) const { return AppStatusPlacement::fits(windowWidth); }
    Q_INVOKABLE bool tvBrowserShowsStatus(double windowWidth) const
    {
        return windowWidth >= AppStatusPlacement::kTvBrowserStatusMinWidth;
    }
    Q_INVOKABLE QColor kindColor(int kind) const { return appStatusKindColor(AppStatusKind(kind)); }
    Q_PROPERTY(double homeClockTop READ homeClockTop CONSTANT FINAL)
    Q_PROPERTY(double homeClockRight READ homeClockRight CONSTANT FINAL)
    double homeClockTop() const { return AppStatusPlacement::kHomeClockTop; }
    double homeClockRight() const { return AppStatusPlacement::kHomeClockRight; }
};
