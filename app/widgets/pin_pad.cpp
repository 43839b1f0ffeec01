/*
 * Runs PIN entry from key presses to an awaited answer. `verify` and `enterNew` create a pad, hand
 * it to the one installed presenter and wait for `finished`, then read the outcome from the pad
 * and release it. Digits collect until the fourth, which submits them according to the current
 * step. A presenter must be installed before pads are opened, or each ends as cancelled.
 */
#include "widgets/pin_pad.h"

#include "navigation/navigator.h"
#include "services/parental_service.h"
#include "widgets/guarded_dialog_route.h"
#include "l10n/ui_texts.h"

#include <QCoroSignal>
#include <QDebug>
#include <QPointer>
#include <QUrl>

namespace {
PinPad::Presenter& presenter()
{
    // One presenter for the whole process, empty until `setPresenter` runs; a later call replaces
    // it for pads opened afterwards.
    static PinPad::Presenter p;
    return p;
}
}

PinPad::PinPad(Mode mode, QString prompt, ParentalService* svc, QObject* parent)
    : QObject(parent), _mode(mode), _step(mode == Mode::create ? Step::choose : Step::enter),
      _prompt(std::move(prompt)), _service(svc)
{
    _waitTimer.setInterval(1000);
    connect(&_waitTimer, &QTimer::timeout, this, &PinPad::tickWait);
    // A throttle from an earlier pad still holds, so closing and reopening the pad does not skip
    // the wait.
    if (_mode == Mode::verify) {
        if (const int left = service().throttleSecondsLeft(); left > 0)
            startWait(left);
    }
}

void PinPad::setPresenter(Presenter p)
{
    presenter() = std::move(p);
    // With a view to show it in, the PIN pad is how the parental guard asks.
    ParentalGuard::setPinVerifier([](QObject* context, ParentalService* service) {
        return PinPad::verify(context, uiText(QStringLiteral("pinEnterToContinue")), service);
    });
}

ParentalService& PinPad::service() const { return _service ? *_service : ParentalService::instance(); }

QString PinPad::title() const
{
    switch (_step) {
    case Step::choose: return uiText(QStringLiteral("pinChoose"));
    case Step::confirm: return uiText(QStringLiteral("pinConfirm"));
    case Step::enter: break;
    }
    // The caller's prompt is used only when checking a PIN; the create steps return their own
    // titles above.
    return _prompt.isEmpty() ? uiText(QStringLiteral("pinEnterToContinue")) : _prompt;
}

void PinPad::pressDigit(int digit)
{
    // The range check also keeps the character arithmetic below within '0' to '9'. Digits pressed
    // during a wait are dropped, not queued.
    if (_finished || waiting() || digit < 0 || digit > 9 || _digits.size() >= 4)
        return;
    _digits += QChar(u'0' + digit);
    // The fourth digit needs no confirming key. `submit` does the signalling in that case.
    if (_digits.size() == 4)
        submit();
    else
        emit stateChanged();
}

void PinPad::backspace()
{
    // No wait check is needed: the digits are already empty whenever a wait starts.
    if (_finished || _digits.isEmpty())
        return;
    _digits.chop(1);
    emit stateChanged();
}

void PinPad::cancel()
{
    if (_finished)
        return;
    // Neither `_newPin` nor `_verified` is set here, and that is how callers recognise a cancelled
    // pad.
    _digits.clear();
    finish();
}

void PinPad::submit()
{
    const QString pin = _digits;
    // Cleared before any signal goes out, so the view's dots are back at 0 for the next step or
    // try.
    _digits.clear();
    switch (_step) {
    case Step::choose:
        _first = pin;
        _step = Step::confirm;
        _message.clear();
        emit stateChanged();
        return;
    case Step::confirm:
        if (pin == _first) {
            _newPin = pin;
            _first.clear();
            finish();
            return;
        }
        // A mismatch starts over from the first entry: 1234 then 1243 forgets both, and the
        // message stays until four new digits are chosen.
        _first.clear();
        _step = Step::choose;
        _message = uiText(QStringLiteral("pinMismatch"));
        emit stateChanged();
        return;
    case Step::enter: {
        const PinCheck check = service().verifyPin(pin);
        switch (check.result) {
        case PinCheck::Result::ok:
        // With no PIN stored there is nothing to check against, so this passes, as `verify` does
        // before it opens a pad.
        case PinCheck::Result::noPin:
            _verified = true;
            finish();
            return;
        case PinCheck::Result::wrong:
            // A wrong try can itself start a wait; the countdown then takes the place of the
            // wrong-PIN message.
            if (check.waitSeconds > 0) {
                startWait(check.waitSeconds);
            } else {
                _message = uiText(QStringLiteral("pinWrong"));
                emit stateChanged();
            }
            return;
        case PinCheck::Result::throttled:
            startWait(check.waitSeconds);
            return;
        }
    }
    }
}

void PinPad::startWait(int seconds)
{
    _waitLeft = seconds;
    _message = pinTryAgainInSeconds(seconds);
    _waitTimer.start();
    emit stateChanged();
}

void PinPad::tickWait()
{
    // The service is asked again on each tick instead of counting down here, so late ticks cannot
    // make the shown time drift.
    _waitLeft = service().throttleSecondsLeft();
    if (_waitLeft <= 0) {
        _waitTimer.stop();
        _message.clear();
    } else {
        _message = pinTryAgainInSeconds(_waitLeft);
    }
    emit stateChanged();
}

void PinPad::finish()
{
    // Set before the signals: closing the route in response to `finished` may complete it, and
    // that handler must see the pad as ended and not cancel it.
    _finished = true;
    _waitTimer.stop();
    emit stateChanged();
    emit finished();
}

QCoro::Task<void> PinPad::present(PinPad* pad, QObject* context)
{
    if (!presenter()) {
        qDebug() << "[PinPad] no view to show the PIN pad";
        pad->cancel();
        co_return;
    }
    presenter()(pad, context);
    // A presenter may end the pad before it returns, as the one below does without a navigator.
    // Waiting then would never resume, since `finished` has already been emitted.
    if (!pad->isFinished())
        co_await qCoro(pad, &PinPad::finished);
}

QCoro::Task<std::optional<QString>> PinPad::enterNew(QObject* context)
{
    auto* pad = new PinPad(Mode::create);
    co_await present(pad, context);
    // The answer is copied out before the pad, which has no parent, is released.
    const std::optional<QString> pin = pad->newPin();
    pad->deleteLater();
    co_return pin;
}

QCoro::Task<bool> PinPad::verify(QObject* context, QString prompt, ParentalService* service)
{
    ParentalService& svc = service ? *service : ParentalService::instance();
    if (!svc.hasPin())
        co_return true;
    auto* pad = new PinPad(Mode::verify, std::move(prompt), &svc);
    co_await present(pad, context);
    const bool ok = pad->verified();
    pad->deleteLater();
    co_return ok;
}

void installPinPadView(Navigator* navigator)
{
    QPointer<Navigator> nav(navigator);
    // Kept apart from the pointer because a null `nav` later can also mean that the given
    // navigator was destroyed; that case cancels the pad and does not fall back to the root.
    const bool useRoot = navigator == nullptr;
    PinPad::setPresenter([nav, useRoot](PinPad* pad, QObject*) {
        Navigator* target = useRoot ? &Navigator::root() : nav.data();
        if (!target) {
            pad->cancel();
            return;
        }
        auto* route = new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/widgets/PinPadView.qml")),
                                             {{QStringLiteral("pad"), QVariant::fromValue<QObject*>(pad)}});
        QPointer<Route> guard(route);
        // The two connections tie the lifetimes both ways: a finished pad pops its route, and a
        // route closed by other means cancels its pad. The finished check stops the first from
        // setting off the second.
        QObject::connect(pad, &PinPad::finished, route, [guard]() {
            if (guard && guard->navigator())
                guard->navigator()->popRoute(guard);
        });
        QPointer<PinPad> padGuard(pad);
        QObject::connect(route, &Route::completed, pad, [padGuard](const QVariant&) {
            if (padGuard && !padGuard->isFinished())
                padGuard->cancel();
        });
        target->pushRoute(route);
    });
}
