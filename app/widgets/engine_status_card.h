#pragma once

// The card that replaces the picture when the video engine has wedged:
// title, body, a primary button that closes the application and a Back
// button. The buttons take OK only once they are armed, 400 ms after the
// card appeared; a tap works at any time. Arrows toggle between the two
// buttons and never leave the card; Back runs the back action.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Clock;
struct TvKeyEvent;

class EngineStatusCardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString body READ body CONSTANT FINAL)
    Q_PROPERTY(QString primaryLabel READ primaryLabel CONSTANT FINAL)
    Q_PROPERTY(QString backLabel READ backLabel CONSTANT FINAL)
    Q_PROPERTY(QColor accent READ accent CONSTANT FINAL)
    Q_PROPERTY(QColor backdrop READ backdrop CONSTANT FINAL)
    Q_PROPERTY(QString detail READ detail WRITE setDetail NOTIFY detailChanged FINAL)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY focusIndexChanged FINAL)
public:
    static constexpr qint64 kArmMs = 400;

    explicit EngineStatusCardController(QObject* parent = nullptr);

    // The wedged form: texts by key in the app's language.
    QString title() const { return _title; }
    QString body() const { return _body; }
    QString primaryLabel() const { return _primaryLabel; }
    QString backLabel() const { return _backLabel; }
    QColor accent() const;
    QColor backdrop() const;
    QString detail() const { return _detail; }
    void setDetail(const QString& d);
    // 0: the primary button has the focus, 1: Back.
    int focusIndex() const { return _focus; }

    // The card appears now (arming starts); `clock` is the process clock unless given.
    Q_INVOKABLE void shown();
    void setClock(Clock* clock) { _clock = clock; }
    bool armed() const;

    bool onKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyEvent(int type, int key, quint32 nativeScanCode = 0);
    // A tap on a button (0 primary, 1 Back) runs its action at any time.
    Q_INVOKABLE void tap(int button);

signals:
    void detailChanged();
    void focusIndexChanged();
    void primaryActivated();
    void backActivated();

private:
    qint64 now() const;
    void activate(int button);

    QString _title, _body, _primaryLabel, _backLabel, _detail;
    int _focus = 0;
    std::optional<qint64> _shownAt;
    Clock* _clock = nullptr;
};
