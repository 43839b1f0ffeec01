/*
 * Runs the pairing of two devices: it fetches and counts down a code to show, or collects a typed
 * code and claims it, and turns failures into user texts. showQuickPair settles the privacy
 * notice, builds the controller, hands it to a route and waits for that route's result. In
 * show-code mode start() begins a one-second tick that drives both the countdown and the device
 * polling; in enter-code mode key, field and paste input fills one code string that _connect()
 * claims. Both modes finish in _close(), whose callback pops the route. The engine calls are
 * coroutines, so the controller may be gone when one resumes.
 */
#include "screens/quick_pair_screen.h"

#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "services/cloudsync/pair_code.h"
#include "services/device_performance.h"
#include "utils/app_snackbar.h"
#include "utils/clock.h"
#include "utils/player_timers.h"
#include "widgets/code_keypad.h"
#include "widgets/guarded_dialog_route.h"
#include "widgets/olvo_confirm_dialog.h"
#include "widgets/sync_choice_dialog.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>

#include <cmath>

// Only the kinds a typed code can cause depend on the pairing flag: expired, for example, gives
// csErrCodeExpired with it and csErrGeneric without. A cancelled call has no text of its own and
// leaves the switch for the generic one.
QString cloudSyncErrorText(const AppLocalizations& l, CloudSyncErrorKind kind, bool pairing)
{
    switch (kind) {
    case CloudSyncErrorKind::network:
    case CloudSyncErrorKind::timeout:
        return l.text("csErrOffline");
    case CloudSyncErrorKind::unauthorized:
        return l.text("cloudSyncNotPaired");
    case CloudSyncErrorKind::badRequest:
        return l.text(pairing ? "csErrCodeInvalid" : "csErrGeneric");
    case CloudSyncErrorKind::notFound:
        return l.text(pairing ? "csErrCodeNotFound" : "csErrGeneric");
    case CloudSyncErrorKind::expired:
        return l.text(pairing ? "csErrCodeExpired" : "csErrGeneric");
    case CloudSyncErrorKind::alreadyUsed:
        return l.text(pairing ? "csErrCodeUsed" : "csErrGeneric");
    case CloudSyncErrorKind::groupFull:
        return l.text(pairing ? "csErrGroupFull" : "csErrGeneric");
    case CloudSyncErrorKind::rateLimited:
        return l.text("csErrRateLimited");
    case CloudSyncErrorKind::server:
    case CloudSyncErrorKind::parse:
    case CloudSyncErrorKind::tooLarge:
        return l.text("csErrServer");
    case CloudSyncErrorKind::cancelled:
        break;
    }
    return l.text("csErrGeneric");
}

// Minutes are not split into hours and seconds are padded to two digits: 125 gives 2:05, 3600
// gives 60:00, and -3 is raised to 0 and gives 0:00.
QString quickPairClock(int seconds)
{
    seconds = std::max(seconds, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

namespace {
const AppLocalizations& strings() { return L10nQml::instance().strings(); }
// Errors are kept as functions rather than finished strings, so the text is looked up at each read
// and follows a change of language. The lambda keeps only the pointer, so the key must outlive it,
// as a string literal does.
std::function<QString(const AppLocalizations&)> textOf(const char* key)
{
    return [key](const AppLocalizations& l) { return l.text(key); };
}
std::function<QString(const AppLocalizations&)> errorOf(CloudSyncErrorKind kind)
{
    return [kind](const AppLocalizations& l) { return cloudSyncErrorText(l, kind, true); };
}
} // namespace

// The initialisers read _d, not deps, which has been moved from by then. This relies on _d being
// declared before _engine, _clock and _timers in the class, because members are initialised in
// declaration order.
QuickPairController::QuickPairController(bool showCode, QuickPairDeps deps, QObject* parent)
    : QObject(parent),
      _showCode(showCode),
      _d(std::move(deps)),
      _engine(_d.engine ? _d.engine : &CloudSyncService::instance()),
      _clock(_d.clock ? _d.clock : &Clock::instance()),
      _timers(_d.timers ? _d.timers : &PlayerTimers::real())
{
    _tv = _d.isTv.value_or(DevicePerformance::instance().isTv());
    _animations = _d.animations.value_or(DevicePerformance::instance().enableAnimations());
    _codeText = new OlvoTextController(this);
    // The keypad exists only when a code is entered on a TV, so other code must test _keypad for
    // null.
    if (_tv && !_showCode) {
        _keypad = new CodeKeypad(_clock, this);
        connect(_keypad, &CodeKeypad::charTyped, this, &QuickPairController::onChar);
        connect(_keypad, &CodeKeypad::backspacePressed, this, &QuickPairController::onBackspace);
        connect(_keypad, &CodeKeypad::pastePressed, this, &QuickPairController::onPaste);
        connect(_keypad, &CodeKeypad::connectPressed, this, [this] { _connect(); });
        connect(_keypad, &CodeKeypad::rejected, this, &QuickPairController::reject);
        // The keypad gets its state from here alone, so a change to _busy or _code has to be
        // followed by changed(), or its keys and Connect button keep the old state.
        connect(this, &QuickPairController::changed, this, [this] {
            _keypad->setEnabled(!_busy);
            _keypad->setCanConnect(canConnect());
        });
    }
    connect(&L10nQml::instance(), &L10nQml::languageChanged, this, &QuickPairController::changed);
}

QuickPairController::~QuickPairController()
{
    if (_timer)
        _timer->cancel();
}

qint64 QuickPairController::nowMs() const { return _clock->nowMs(); }

// The limit holds if the last start was refused for it or if the engine's own count for the past
// hour has reached the maximum. start() clears only the first, so a full count still disables the
// new-code button.
bool QuickPairController::limitApplies() const
{
    return _limitReached || _engine->pairStartsLastHour() >= CloudSyncService::kMaxPairStartsPerHour;
}

// A code that is still valid hides the limit: after the last permitted start the user sees the
// code and its countdown, and the limit text appears once that code expires.
bool QuickPairController::limitShown() const { return limitApplies() && !waiting(); }

QString QuickPairController::statusText() const
{
    const AppLocalizations& l = strings();
    if (_showCode) {
        if (limitShown())
            return l.text("quickPairLimitReached");
        return _error ? _error(l) : QString();
    }
    if (_error)
        return _error(l);
    return l.text(_tv ? "quickPairEnterHint" : "quickPairEnterHintSoft");
}

bool QuickPairController::statusIsError() const { return _error != nullptr || (_showCode && limitShown()); }

// Expiry is tested first because _onTick() also clears the shown code when time runs out; the
// other order would give an empty text instead of the expired one.
QString QuickPairController::countdownText() const
{
    const AppLocalizations& l = strings();
    if (_expired)
        return l.text("quickPairExpired");
    if (!_shownCode)
        return QString();
    return l.fill(QStringLiteral("quickPairExpiresIn"), {{QStringLiteral("time"), quickPairClock(_remaining)}});
}

void QuickPairController::opened()
{
    qDebug().noquote() << "[QuickPair] open" << (_showCode ? "show-code" : "enter-code");
    if (_showCode)
        start();
    else if (!_tv)
        emit focusCodeField();
}

// ---------------------------------------------------------------- show-code mode

QCoro::Task<void> QuickPairController::start()
{
    // One request at a time: a second press on the new-code button while one is running does
    // nothing.
    if (_starting || _closing)
        co_return;
    _starting = true;
    _error = nullptr;
    _limitReached = false;
    _expired = false;
    emit changed();
    // The screen can close while a call is pending and take the controller with it. After each
    // co_await, self must be tested before a member is touched, in the catch blocks too.
    QPointer<QuickPairController> self(this);
    try {
        auto ask = _engine->startPairing();
        const PairStartResult result = co_await ask;
        if (!self)
            co_return;
        int seconds = result.expiresInSec;
        // The engine's own expiry time wins when it leaves less than the reply said: with 600
        // seconds in the reply and 540 left by the clock, the countdown starts at 540. A time
        // already past leaves the seconds alone here, and the first tick then expires the code.
        const std::optional<qint64> at = _engine->codeExpiresAtMs();
        if (!at) {
            _expiresAt = nowMs() + qint64(seconds) * 1000;
        } else {
            const int left = int((*at - nowMs()) / 1000);
            if (left > 0 && left < seconds)
                seconds = left;
            _expiresAt = at;
        }
        const bool fresh = _shownCode != result.code;
        _shownCode = result.code;
        if (fresh)
            qDebug().noquote() << "[QuickPair] code shown";
        _starting = false;
        _secondsLeft = seconds;
        _pollStopped = false;
        // Each code starts its own comparison: the first device list that arrives after this
        // becomes the new baseline.
        _baseCount.reset();
        _remaining = seconds;
        _ticks = 0;
        emit changed();
        emit remainingChanged();
        // A timer left from an earlier code would also lower _secondsLeft, and the countdown would
        // run at double speed.
        if (_timer)
            _timer->cancel();
        _timer = _timers->start(1000, true, [self] {
            if (self)
                self->_onTick();
        });
        // The first poll goes out at once rather than at the sixth tick, to get the baseline count
        // before another device joins.
        _poll();
    } catch (const CloudSyncApiException& e) {
        if (!self)
            co_return;
        _starting = false;
        // A rate limit with status 0 is shown as the pairing limit; one with another status is
        // shown as an ordinary error. Only one of _limitReached and _error is set, as statusText()
        // gives the limit precedence.
        _limitReached = e.kind == CloudSyncErrorKind::rateLimited && e.status == 0;
        _error = _limitReached ? nullptr : errorOf(e.kind);
        emit changed();
    } catch (const std::exception&) {
        if (!self)
            co_return;
        _starting = false;
        _error = textOf("csErrGeneric");
        emit changed();
    }
}

// Time left is the smaller of two measures, counted ticks and the clock. If ticks were held up and
// _secondsLeft is 100 while the clock leaves 40, 40 is shown; if the clock is set back, the tick
// count still ends the code.
void QuickPairController::_onTick()
{
    if (_closing) {
        if (_timer)
            _timer->cancel();
        return;
    }
    ++_ticks;
    --_secondsLeft;
    int left = _secondsLeft;
    if (_expiresAt) {
        const qint64 toGo = (*_expiresAt - nowMs()) / 1000;
        if (toGo < left)
            left = int(toGo);
    }
    if (left > 0) {
        _remaining = left;
        emit remainingChanged();
        // Polls fall on ticks 6, 12, 18 and so on, plus the next tick when the engine was too busy
        // to give a first count.
        if (_ticks % kPollEveryTicks == 0 || _pollNextTick)
            _poll();
        return;
    }
    if (_timer)
        _timer->cancel();
    _timer.reset();
    _remaining = 0;
    _expired = true;
    _shownCode.reset();
    // The state is complete before the signals go out, and the focus request comes last so that
    // the view has already taken in the expiry.
    emit remainingChanged();
    emit changed();
    emit focusNewCode();
}

QCoro::Task<void> QuickPairController::_poll()
{
    // Ticks do not wait for a reply, so a slow poll is still pending when the next is due;
    // _polling drops that one instead of overlapping it.
    if (_polling || _pollStopped || _closing || _expired)
        co_return;
    _polling = true;
    QPointer<QuickPairController> self(this);
    try {
        auto ask = _engine->pollDevicesIfIdle();
        const std::optional<QList<SyncDevice>> list = co_await ask;
        if (!self)
            co_return;
        _polling = false;
        if (!list) {
            // Busy engine: without a first count the next tick asks again,
            // so a device joining within the first seconds is still seen.
            _pollNextTick = !_baseCount;
            co_return;
        }
        _pollNextTick = false;
        // The first list only sets the baseline. With 2 devices then and 3 in a later list, the
        // pairing counts as done; a list of the same or a smaller size changes nothing.
        if (!_baseCount)
            _baseCount = int(list->size());
        else if (list->size() > *_baseCount)
            _linked();
    } catch (const CloudSyncApiException& e) {
        if (!self)
            co_return;
        _polling = false;
        // These two errors end polling for the current code while its countdown goes on, and the
        // next successful start() allows it again. Other errors just wait for the next due poll.
        if (e.kind == CloudSyncErrorKind::rateLimited || e.kind == CloudSyncErrorKind::unauthorized)
            _pollStopped = true;
    } catch (...) {
        if (self)
            _polling = false;
    }
}

void QuickPairController::_linked()
{
    if (_closing)
        return;
    // Only a completed link makes the engine forget the code; closing with Back leaves it there.
    _engine->forgetPairingCode();
    _close(true);
}

void QuickPairController::_close(bool linked)
{
    if (_closing)
        return;
    // Set before anything else runs, and not cleared again, so a call that comes back in through
    // the callback returns at the top and the result is reported once.
    _closing = true;
    if (_timer)
        _timer->cancel();
    _result = linked;
    if (linked)
        _engine->syncNow();
    emit changed();
    // Kept last because the callback pops the route that owns this controller; no member should be
    // used after it.
    if (_onClose)
        _onClose(linked);
}

// ---------------------------------------------------------------- enter-code mode

void QuickPairController::onChar(const QString& c)
{
    if (_busy || _code.size() >= PairCode::kLength)
        return;
    _code += c;
    _error = nullptr;
    emit changed();
}

void QuickPairController::onBackspace()
{
    if (_busy || _code.isEmpty())
        return;
    _code.chop(1);
    _error = nullptr;
    emit changed();
}

void QuickPairController::onTyped(const QString& text)
{
    _code = text;
    if (!_busy)
        _error = nullptr;
    emit changed();
}

// The field is rewritten only when formatting changed the text, with the cursor where format() put
// it and nothing selected. An edit that is already in form leaves the field alone.
void QuickPairController::fieldEdited(const QString& text)
{
    const PairCode::Edit e = PairCode::format(text, _codeText->selectionEnd());
    if (e.text != text)
        _codeText->setValue(e.text, e.cursor, e.cursor);
    onTyped(e.text);
}

void QuickPairController::fieldFocused() { qDebug().noquote() << "[QuickPair] field focused"; }

bool QuickPairController::fieldKeepsKey(int key) const { return tvIsBackKey(key); }

void QuickPairController::fieldSubmitted()
{
    if (!_busy)
        _connect();
}

// A paste replaces what was typed instead of adding to it. An empty or unreadable clipboard is
// ignored without a sign, while text that normalises to nothing gets the shake. The text field is
// updated only off the TV, where it is the input.
void QuickPairController::onPaste()
{
    if (_busy)
        return;
    QString text;
    try {
        if (_d.clipboard)
            text = _d.clipboard();
        else if (QClipboard* cb = QGuiApplication::clipboard())
            text = cb->text();
    } catch (...) {
        return;
    }
    if (text.isEmpty())
        return;
    const QString code = PairCode::normalize(text);
    if (code.isEmpty()) {
        reject();
        return;
    }
    _code = code;
    _error = nullptr;
    if (!_tv)
        _codeText->setText(code);
    emit changed();
}

// The counter gives the view a new value for each refusal, even two in a row. With animations off
// there is neither a count nor a signal.
void QuickPairController::reject()
{
    if (!_animations)
        return;
    ++_shakes;
    emit shaken();
}

QCoro::Task<void> QuickPairController::_connect()
{
    if (_busy || _closing)
        co_return;
    // A short code is answered here without asking the engine, and _busy is still false, so typing
    // can go on at once.
    if (_code.size() < PairCode::kLength) {
        _error = textOf("csErrCodeShort");
        emit changed();
        reject();
        if (!_tv)
            emit focusCodeField();
        co_return;
    }
    // Set before the first wait, so that typing on the keypad, pasting, Back and a second Connect
    // are refused until the claim ends. After a success it stays set while the screen closes.
    _busy = true;
    _error = nullptr;
    emit changed();
    QPointer<QuickPairController> self(this);
    try {
        std::optional<MergeChoice> choice;
        auto ask = _engine->needsMergeQuestion();
        const bool question = co_await ask;
        if (!self)
            co_return;
        if (question) {
            std::optional<MergeChoice> answer;
            if (_d.mergeQuestion) {
                auto q = _d.mergeQuestion();
                answer = co_await q;
            } else {
                auto q = showQuickPairMerge();
                answer = co_await q;
            }
            if (!self)
                co_return;
            // Done for a dismissed question as well as an answered one, since either way the
            // keypad takes keys again and the OK that closed the dialog may still be held down.
            if (_keypad)
                _keypad->swallowHeldOk();
            // Leaving the question unanswered cancels the attempt without an error. The code
            // stays, so Connect can be pressed again.
            if (!answer) {
                _busy = false;
                emit changed();
                co_return;
            }
            choice = answer;
        }
        auto claim = _engine->claimCode(_code, choice);
        co_await claim;
        if (!self)
            co_return;
        _close(true);
    } catch (const CloudSyncApiException& e) {
        if (!self)
            co_return;
        // Cleared before changed() goes out, because that signal is what enables the keypad again.
        // The typed code is kept for correction.
        _busy = false;
        _error = errorOf(e.kind);
        emit changed();
        reject();
    } catch (const std::exception&) {
        if (!self)
            co_return;
        _busy = false;
        _error = textOf("csErrGeneric");
        emit changed();
        reject();
    }
}

// On a TV Back first deletes: with two characters typed, two presses remove them and the third
// closes the screen. While a claim runs in enter-code mode Back does nothing; in show-code mode it
// closes straight away.
void QuickPairController::back()
{
    if (_closing)
        return;
    if (!_showCode) {
        if (_busy)
            return;
        if (_tv && !_code.isEmpty()) {
            onBackspace();
            return;
        }
    }
    _close(false);
}

// The condition must match the cases in which back() does not close: closing, busy, or characters
// left on a TV. If they drift apart, a refused pop could close the screen by itself. A permitted
// pop skips _close(), so _result stays unset and the destructor cancels the timer.
bool QuickPairController::allowPop()
{
    const bool refuse = _closing || (!_showCode && (_busy || (_tv && !_code.isEmpty())));
    if (refuse)
        back();
    return !refuse;
}

bool QuickPairController::handleKey(const TvKeyEvent& e)
{
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    if (!tvIsBackKey(e.logicalKey))
        return false;
    // Only the press acts, but the other Back events are reported as handled too, so they do not
    // travel on to whatever lies behind.
    if (e.isDown())
        back();
    return true;
}

bool QuickPairController::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

bool QuickPairController::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    // Qt sends release events while a key is held down, marked as auto-repeat. They are not the
    // real key-up, so Back is consumed here without reaching handleKey().
    if (autoRepeat)
        return tvIsBackKey(key);
    return handleKey(TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode));
}

// ---------------------------------------------------------------- opening

Route* quickPairRoute(QuickPairController* controller)
{
    // The barrier is black at alpha 204 of 255, that is 80 percent opaque.
    return new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/screens/QuickPairScreen.qml")),
                                  {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller)}},
                                  QColor(0, 0, 0, 204));
}

QCoro::Task<bool> showQuickPair(bool showCode, QuickPairDeps deps)
{
    CloudSyncService& engine = deps.engine ? *deps.engine : CloudSyncService::instance();
    // A failure to get ready does not stop the flow: the screen still opens, and a later engine
    // call reports its own error there.
    try {
        auto ready = engine.ensureReady();
        co_await ready;
    } catch (...) {
    }
    if (!engine.privacyAcked()) {
        const AppLocalizations& l = strings();
        OlvoConfirmOptions o;
        o.title = l.text("quickPairTitle");
        o.body = l.text("quickPairPrivacy");
        o.confirm = l.text("quickPairPrivacyContinue");
        o.cancel = l.text("cancel");
        o.icon = QStringLiteral("\U0001F512");
        o.tone = OlvoTone::info;
        o.destructive = false;
        auto ask = showOlvoConfirm(nullptr, o);
        const bool ok = co_await ask;
        // Declining ends here, before a controller or route exists, and nothing is acknowledged,
        // so the notice comes up again next time.
        if (!ok)
            co_return false;
        // If the acknowledgement cannot be stored, pairing still goes ahead, as the user has
        // agreed.
        try {
            auto ack = engine.ackPrivacy();
            co_await ack;
        } catch (...) {
        }
    }
    auto* controller = new QuickPairController(showCode, deps);
    Route* route = quickPairRoute(controller);
    // The route needs the controller to be built, so ownership is settled afterwards: the route
    // becomes the parent and deletes the controller with itself.
    controller->setParent(route);
    QPointer<Route> r(route);
    // The callback pops this very route, not whatever is on top, and passes the outcome as the pop
    // result that the push below waits for. The guarded pointer covers a route that is already
    // gone.
    controller->setOnClose([r](bool linked) {
        if (r && r->navigator())
            r->navigator()->popRoute(r, linked);
    });
    route->setWillPop([controller] { return controller->allowPop(); });
    auto pushed = Navigator::root().push(route);
    const QVariant result = co_await pushed;
    // Only a true bool counts as linked. A pop that carries no result, such as one allowed by
    // allowPop(), gives an empty value and so false.
    const bool linked = result.typeId() == QMetaType::Bool && result.toBool();
    qDebug().noquote() << "[QuickPair] closed" << (linked ? "linked" : "not linked");
    if (linked)
        showOlvoSnack(strings().text("quickPairLinked"));
    co_return linked;
}
