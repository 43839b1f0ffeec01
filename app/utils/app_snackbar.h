#pragma once

// The one way screens show a short floating notice. A new notice first
// hides the one on screen; notices then show one after another, each for
// its own duration. The QML host (widgets/OlvoSnackHost.qml) paints the
// current one.

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

struct SnackNotice {
    QString message;
    QColor accent;
    int durationMs = 3000;
    QString icon;
};

// The look a notice takes from the app's theme: its slide time (from the
// base time, at the view's motion level) and the accent of a notice that
// names none. The design layer installs it as the library loads; without
// it a notice slides in the base time and keeps the accent it was given.
struct SnackTheme {
    std::function<int(int baseMs)> transitionMs;
    std::function<QColor()> defaultAccent;
};

class AppSnackbar : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Snack)
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY changed FINAL)
    Q_PROPERTY(QString message READ message NOTIFY changed FINAL)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed FINAL)
    Q_PROPERTY(QString icon READ icon NOTIFY changed FINAL)
    Q_PROPERTY(int transitionMs READ transitionMs NOTIFY changed FINAL)
public:
    static constexpr int kTransitionMs = 250;
    static AppSnackbar& instance();
    static AppSnackbar* create(QQmlEngine*, QJSEngine*);
    static void setTheme(SnackTheme theme);

    void show(SnackNotice notice);
    // Hides the notice on screen (the next one follows once it is gone).
    void hideCurrent();

    // QML: an invalid accent means the brand colour; 0 ms means 3 s.
    Q_INVOKABLE void showSnack(const QString& message, const QColor& accent = QColor(), int durationMs = 0,
                               const QString& icon = QString());

    bool shown() const { return _state == Showing; }
    bool hiding() const { return _state == Hiding; }
    QString message() const { return _current.message; }
    QColor accent() const { return _current.accent; }
    QString icon() const { return _current.icon; }
    int transitionMs() const;
    int queued() const { return int(_queue.size()); }
    // Whether `message` is on screen (not on its way out) or waiting.
    bool holds(const QString& message) const;
    // The running step's timer: the notice's duration while it shows, the
    // transition while it hides (0 when idle).
    int timerIntervalMs() const { return _timer.isActive() ? _timer.interval() : 0; }

signals:
    void changed();

private:
    explicit AppSnackbar(QObject* parent = nullptr);
    void showNext();
    void onTimer();

    enum State { Idle, Showing, Hiding };
    State _state = Idle;
    SnackNotice _current;
    std::deque<SnackNotice> _queue;
    QTimer _timer;
};

// `showOlvoSnack`: the message with an accent (default the seller's brand
// colour), a duration (default 3 s) and an icon (default an outlined info).
void showOlvoSnack(const QString& message, std::optional<QColor> accent = std::nullopt, int durationMs = 3000,
                   const QString& icon = QString());
