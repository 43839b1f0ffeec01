#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <optional>

class ParentalService;

// The PIN pad's state: create mode (choose, then confirm a new 4-digit PIN)
// or verify mode (check the PIN against the stored one, with the wrong-try
// throttle). The view shows `title`, `message` and `entered` dots and calls
// `pressDigit`, `backspace` and `cancel`; `finished` ends the pad.
class PinPad : public QObject {
    Q_OBJECT
    Q_PROPERTY(int mode READ modeIndex CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(int entered READ entered NOTIFY stateChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY stateChanged)
public:
    enum class Mode { create, verify };
    enum class Step { choose, confirm, enter };

    PinPad(Mode mode, QString prompt = {}, ParentalService* service = nullptr, QObject* parent = nullptr);

    // Opens the pad in create mode: the new PIN, or none when cancelled.
    static QCoro::Task<std::optional<QString>> enterNew(QObject* context);
    // True when no PIN is set or the right PIN was entered; false when
    // cancelled. `service` defaults to the process-wide one.
    static QCoro::Task<bool> verify(QObject* context, QString prompt, ParentalService* service = nullptr);

    // Shows a pad (the UI installs this; without one a pad ends as cancelled).
    using Presenter = std::function<void(PinPad* pad, QObject* context)>;
    static void setPresenter(Presenter presenter);

    Mode mode() const { return _mode; }
    int modeIndex() const { return static_cast<int>(_mode); }
    Step step() const { return _step; }
    QString title() const;
    QString message() const { return _message; }
    int entered() const { return _digits.size(); }
    bool waiting() const { return _waitLeft > 0; }

    Q_INVOKABLE void pressDigit(int digit);
    Q_INVOKABLE void backspace();
    Q_INVOKABLE void cancel();

    bool isFinished() const { return _finished; }
    // Create mode: the new PIN when one was chosen and confirmed.
    std::optional<QString> newPin() const { return _newPin; }
    // Verify mode: the right PIN was entered.
    bool verified() const { return _verified; }

signals:
    void stateChanged();
    void finished();

private:
    void submit();
    void finish();
    void startWait(int seconds);
    void tickWait();
    ParentalService& service() const;
    static QCoro::Task<void> present(PinPad* pad, QObject* context);

    Mode _mode;
    Step _step;
    QString _prompt;
    ParentalService* _service;
    QString _digits;
    QString _first;
    QString _message;
    std::optional<QString> _newPin;
    bool _verified = false;
    bool _finished = false;
    int _waitLeft = 0;
    QTimer _waitTimer;
};

// Shows every pad as a dialog route of `navigator` (the root navigator when
// null) over the PIN pad view; the route closes when the pad ends, and a
// route closed otherwise cancels its pad.
void installPinPadView(class Navigator* navigator = nullptr);
