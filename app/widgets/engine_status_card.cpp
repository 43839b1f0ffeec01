/*
 * Drives a card with two buttons, 0 for the primary action and 1 for back, from keys and taps.
 * shown() must be called at each showing: it resets the focus and starts the arming time, before
 * which OK is not acted on. Back and the arrows work from the start, and each way of choosing ends
 * in one of two signals.
 */
#include "widgets/engine_status_card.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_qml.h"
#include "utils/clock.h"
#include "utils/tv_remote_keys.h"

namespace {
bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }
}

EngineStatusCardController::EngineStatusCardController(QObject* parent) : QObject(parent)
{
    const AppLocalizations& l = L10nQml::instance().strings();
    _title = l.text(QStringLiteral("engineStuckTitle"));
    _body = l.text(QStringLiteral("engineStuckBody"));
    _primaryLabel = l.text(QStringLiteral("engineStuckClose"));
    _backLabel = l.text(QStringLiteral("settingsBack"));
}

QColor EngineStatusCardController::accent() const { return QColor(0xEF, 0x44, 0x44); }
QColor EngineStatusCardController::backdrop() const { return Qt::black; }

void EngineStatusCardController::setDetail(const QString& d)
{
    if (d == _detail)
        return;
    _detail = d;
    emit detailChanged();
}

qint64 EngineStatusCardController::now() const { return (_clock ? _clock : &Clock::instance())->monotonicMs(); }

void EngineStatusCardController::shown()
{
    _shownAt = now();
    if (_focus != 0) {
        _focus = 0;
        emit focusIndexChanged();
    }
}

// Before the first shown() there is no start time, so the card is not armed.
bool EngineStatusCardController::armed() const { return _shownAt && now() - *_shownAt >= kArmMs; }

bool EngineStatusCardController::keyEvent(int type, int key, quint32 nativeScanCode)
{
    return onKey(TvKeyEvent::make(TvKeyEvent::Type(type), key, nativeScanCode));
}

bool EngineStatusCardController::onKey(const TvKeyEvent& e)
{
    if (tvIsBackKey(e.logicalKey)) {
        if (e.isDown())
            emit backActivated();
        return true;
    }
    if (isArrow(e.logicalKey)) {
        if (e.isDown()) {
            // With two buttons, each arrow just switches to the other one, whatever its direction.
            // Repeats and releases are taken without switching.
            _focus = _focus == 0 ? 1 : 0;
            emit focusIndexChanged();
        }
        return true;
    }
    if (e.isDown() && tvIsOkPress(e)) {
        if (!armed())
            return false; // left to the screen around the card
        // An OK press that fails this second test is still taken, but activates nothing.
        if (!tvRemoteActivateEvent(e))
            return true;
        activate(_focus);
        return true;
    }
    return false;
}

// Taps do not wait for arming and leave the focus where it is.
void EngineStatusCardController::tap(int button) { activate(button); }

void EngineStatusCardController::activate(int button)
{
    if (button == 0)
        emit primaryActivated();
    else
        emit backActivated();
}
