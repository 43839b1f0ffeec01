#pragma once

// The card a native player shows when its session failed for good: what
// went wrong, Retry, the compatible player when it is offered, Back, and a
// small detail line for support. Arrows walk the buttons and wrap; the
// remote's OK acts only once the card has been up for 400 ms (a tap at any
// time); Back and Escape run the back action.

#include "l10n/app_localizations.h"
#include "media3/media3_events.h"
#include "utils/tv_remote_keys.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Clock;

class Media3StatusCard : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Media3StatusCardController)
    QML_UNCREATABLE("Made by forFailure")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString body READ body CONSTANT FINAL)
    Q_PROPERTY(QString detail READ detail CONSTANT FINAL)
    // [{key, label, primary}], in focus order.
    Q_PROPERTY(QVariantList buttons READ buttonList CONSTANT FINAL)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY focusIndexChanged FINAL)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged FINAL)
public:
    static constexpr qint64 kArmMs = 400;
    enum class Button { retry, standard, back };

    struct Callbacks {
        std::function<void()> back;
        std::function<void()> retry;
        std::function<void()> useStandard; // may be empty
    };

    static Media3StatusCard* forFailure(const Media3Failure& failure, bool offerStandard, Callbacks callbacks,
                                        const AppLocalizations& l10n, bool vod = false, bool useStandardFirst = false,
                                        QObject* parent = nullptr);
    // "W:<category> <code> http=<status|na> step=<step>".
    static QString detailLine(const Media3Failure& failure);
    static bool isDecoderFailure(Media3ErrorCategory category);

    QString title() const { return _title; }
    QString body() const { return _body; }
    QString detail() const { return _detail; }
    QString retryLabel() const { return _retryLabel; }
    QString backLabel() const { return _backLabel; }
    std::optional<QString> standardLabel() const { return _standardLabel; }
    bool useStandardFirst() const { return _useStandardFirst; }
    // The buttons in focus order; the first is drawn as the primary one.
    QList<Button> order() const;
    QVariantList buttonList() const;
    int focusIndex() const { return _focus; }
    bool rightToLeft() const { return _rtl; }
    void setRightToLeft(bool rtl);

    void setClock(Clock* clock) { _clock = clock; }
    // The card is on screen: arming starts, the first button takes the
    // focus unless one has it.
    Q_INVOKABLE void shown();
    bool armed() const;
    bool onKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyEvent(int type, int key, quint32 nativeScanCode = 0);
    Q_INVOKABLE void tap(int index);

signals:
    void focusIndexChanged();
    void rightToLeftChanged();

private:
    explicit Media3StatusCard(QObject* parent) : QObject(parent) {}
    qint64 now() const;
    void activate(int index);
    void setFocus(int index);

    QString _title, _body, _detail, _retryLabel, _backLabel;
    std::optional<QString> _standardLabel;
    bool _useStandardFirst = false;
    Callbacks _cb;
    int _focus = -1;
    bool _rtl = false;
    std::optional<qint64> _shownAt;
    Clock* _clock = nullptr;
};
