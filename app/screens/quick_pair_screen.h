#pragma once

// Linking two devices with a six-character code. In show-code mode this
// device's code is shown with a countdown while the group's device list is
// polled every sixth second; in enter-code mode the user types the other
// device's code (the code keypad on a TV, a text field elsewhere), answers
// the merge question when this device has something to lose, and the code
// is claimed. `showQuickPair` is the way in; the view is QuickPairScreen.qml.

#include "l10n/app_localizations.h"
#include "services/cloudsync/cloudsync_service.h"
#include "utils/tv_remote_keys.h"
#include "widgets/code_keypad.h"
#include "widgets/tv_search_field.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Clock;

class PlayerTimer;
class PlayerTimers;
class Route;

// The user text of a sync error; `pairing` picks the texts about codes.
QString cloudSyncErrorText(const AppLocalizations& l, CloudSyncErrorKind kind, bool pairing = false);
// m:ss (negative counts as 0).
QString quickPairClock(int seconds);

struct QuickPairDeps {
    CloudSyncService* engine = nullptr; // the app's engine when null
    Clock* clock = nullptr;
    PlayerTimers* timers = nullptr;
    std::optional<bool> isTv;             // the device profile's when unset
    std::optional<bool> animations;       // the device profile's when unset
    std::function<QString()> clipboard;   // the system clipboard when unset
    // The merge question (the real dialog when unset).
    std::function<QCoro::Task<std::optional<MergeChoice>>()> mergeQuestion;
};

class QuickPairController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showQuickPair")
    Q_PROPERTY(bool showCode READ showCode CONSTANT FINAL)
    Q_PROPERTY(bool tv READ tv CONSTANT FINAL)
    Q_PROPERTY(QString code READ code NOTIFY changed FINAL)
    Q_PROPERTY(QString shownCode READ shownCode NOTIFY changed FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY changed FINAL)
    Q_PROPERTY(bool starting READ starting NOTIFY changed FINAL)
    Q_PROPERTY(bool expired READ expired NOTIFY changed FINAL)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed FINAL)
    Q_PROPERTY(bool limitShown READ limitShown NOTIFY changed FINAL)
    Q_PROPERTY(bool newCodeEnabled READ newCodeEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY changed FINAL)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed FINAL)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY changed FINAL)
    Q_PROPERTY(int remaining READ remaining NOTIFY remainingChanged FINAL)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY remainingChanged FINAL)
    Q_PROPERTY(int shakes READ shakes NOTIFY shaken FINAL)
    // The TV's code keypad (enter-code mode on a TV only).
    Q_PROPERTY(CodeKeypad* keypad READ keypad CONSTANT FINAL)
    // The code field's text (enter-code mode elsewhere).
    Q_PROPERTY(OlvoTextController* codeText READ codeText CONSTANT FINAL)
public:
    static constexpr int kPollEveryTicks = 6;

    QuickPairController(bool showCode, QuickPairDeps deps = {}, QObject* parent = nullptr);
    ~QuickPairController() override;

    bool showCode() const { return _showCode; }
    bool tv() const { return _tv; }
    QString code() const { return _code; }
    QString shownCode() const { return _shownCode.value_or(QString()); }
    bool busy() const { return _busy; }
    bool starting() const { return _starting; }
    bool expired() const { return _expired; }
    bool closing() const { return _closing; }
    bool waiting() const { return _shownCode && !_expired; }
    bool limitShown() const;
    bool newCodeEnabled() const { return !limitApplies() && !_starting; }
    bool canConnect() const { return _code.size() == 6 && !_busy; }
    QString statusText() const;
    bool statusIsError() const;
    int remaining() const { return _remaining; }
    QString countdownText() const;
    int shakes() const { return _shakes; }
    CodeKeypad* keypad() const { return _keypad; }
    OlvoTextController* codeText() const { return _codeText; }
    // The field's text after an edit: kept normalised, then typed.
    Q_INVOKABLE void fieldEdited(const QString& text);
    // The field's submit (Enter, the keyboard's done key).
    Q_INVOKABLE void fieldSubmitted();
    Q_INVOKABLE void fieldFocused();
    // The code field keeps Back, Go Back and Escape while it has focus: the
    // screen closes by the back chip, or by Back from the Connect button.
    Q_INVOKABLE bool fieldKeepsKey(int key) const;
    std::optional<bool> result() const { return _result; }
    bool pollStopped() const { return _pollStopped; }
    std::optional<int> baseCount() const { return _baseCount; }
    bool polling() const { return _polling; }

    // The screen is shown (show-code mode asks for a code).
    Q_INVOKABLE void opened();
    Q_INVOKABLE void newCode() { start(); }
    Q_INVOKABLE void onChar(const QString& c);
    Q_INVOKABLE void onBackspace();
    Q_INVOKABLE void onTyped(const QString& text);
    Q_INVOKABLE void onPaste();
    Q_INVOKABLE void reject();
    Q_INVOKABLE void connectCode() { _connect(); }
    Q_INVOKABLE void back();
    // A pop asked from outside: refused while closing, busy, or (on a TV)
    // while a code is typed; a refused pop acts as Back.
    bool allowPop();
    // The page's key handler, for what the focused control leaves.
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);

    // Called with the screen's result once (true: linked).
    void setOnClose(std::function<void(bool)> onClose) { _onClose = std::move(onClose); }

signals:
    void changed();
    void remainingChanged();
    void shaken();
    // Show-code mode: the code expired, focus goes to "New code".
    void focusNewCode();
    // Enter-code mode on other devices: the field takes focus again.
    void focusCodeField();

private:
    QCoro::Task<void> start();
    QCoro::Task<void> _connect();
    QCoro::Task<void> _poll();
    void _onTick();
    void _linked();
    void _close(bool linked);
    bool limitApplies() const;
    qint64 nowMs() const;

    bool _showCode;
    QuickPairDeps _d;
    CloudSyncService* _engine;
    Clock* _clock;
    PlayerTimers* _timers;
    bool _tv = false;
    bool _animations = true;
    CodeKeypad* _keypad = nullptr;
    OlvoTextController* _codeText = nullptr;

    QString _code;
    bool _busy = false;
    bool _closing = false;
    std::function<QString(const AppLocalizations&)> _error;
    int _shakes = 0;
    std::optional<QString> _shownCode;
    std::shared_ptr<PlayerTimer> _timer;
    int _ticks = 0;
    int _secondsLeft = 0;
    std::optional<qint64> _expiresAt;
    int _remaining = 0;
    bool _expired = false;
    bool _starting = false;
    bool _limitReached = false;
    bool _pollStopped = false;
    bool _polling = false;
    bool _pollNextTick = false;
    std::optional<int> _baseCount;
    std::optional<bool> _result;
    std::function<void(bool)> _onClose;
};

// The route of the quick-pair screen over a dark barrier.
Route* quickPairRoute(QuickPairController* controller);

// Opens the quick-pair screen (after the privacy notice the first time);
// true only when the devices were linked, then "Devices linked" shows.
QCoro::Task<bool> showQuickPair(bool showCode, QuickPairDeps deps = {});
