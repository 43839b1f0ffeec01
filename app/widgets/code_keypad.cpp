/*
 * Moves a highlight over 35 cells, letters at 0 to 31 and actions at 32 to 34, and turns OK, taps
 * and typing into signals. keyPressed() and keyReleased() build an event for handleKey(), which
 * asks activates() whether an OK event counts; keys and taps both end in move() and press(). The
 * sets of held keys keep one physical press from acting twice or carrying over from before the
 * keypad opened. While disabled, it takes its keys without moving or pressing.
 */
#include "widgets/code_keypad.h"

#include "services/cloudsync/pair_code.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"

#include <cmath>

namespace CodeKeypadGrid {

int columnsFor(double width)
{
    // Written as a negation so that NaN, which fails every comparison, also gets the fallback
    // width.
    if (!(width >= 0) || std::isinf(width))
        width = 480;
    return width >= 520 ? 8 : 6;
}

int up(int index, int columns, int lastChar)
{
    // Leaving the action row returns to the letter last highlighted, not to the one above the
    // action.
    if (index >= kChars)
        return std::clamp(lastChar, 0, kChars - 1);
    return index < columns ? index : index - columns;
}

int down(int index, int columns)
{
    if (index >= kChars)
        return index;
    // With 6 columns the last row holds only 30 and 31, so Down from 26 finds no cell at 32 and
    // goes on to the action row.
    if (index + columns < kChars)
        return index + columns;
    // Splits the columns into thirds. With 8 columns, 0 to 2 lead to Backspace, 3 to 5 to Paste,
    // and 6 and 7 to Connect; with 6, each action gets two columns.
    return kBackspace + std::min(2, (index % columns) * 3 / columns);
}

int left(int index, int columns)
{
    if (index >= kChars)
        return std::max(kBackspace, index - 1);
    return index % columns == 0 ? index : index - 1;
}

int right(int index, int columns)
{
    if (index >= kChars)
        return std::min(kConnect, index + 1);
    // Cell 31 is not at a row's end with 6 columns, so it needs its own test, or Right would step
    // onto Backspace.
    if (index % columns == columns - 1 || index == kChars - 1)
        return index;
    return index + 1;
}

} // namespace CodeKeypadGrid

using namespace CodeKeypadGrid;

CodeKeypad::CodeKeypad(QObject* parent) : CodeKeypad(nullptr, parent) {}

CodeKeypad::CodeKeypad(Clock* clock, QObject* parent)
    : QObject(parent), _clock(clock ? clock : &Clock::instance()), _openedAtMs(_clock->monotonicMs())
{
    // Remembers keys already down, whose releases belong to whatever opened the keypad.
    const KeyboardState& held = KeyboardState::instance();
    for (int i = 0; i < held.count(); ++i)
        _openKeys.insert(held.at(i).logicalKey);
}

QString CodeKeypad::keyCell(int index)
{
    switch (index) {
    case kBackspace:
        return QStringLiteral("code-key-backspace");
    case kPaste:
        return QStringLiteral("code-key-paste");
    case kConnect:
        return QStringLiteral("code-key-connect");
    default:
        return QStringLiteral("code-key-") + QString::number(index);
    }
}

QStringList CodeKeypad::characters() const
{
    QStringList out;
    for (const QChar c : PairCode::alphabet())
        out << QString(c);
    return out;
}

void CodeKeypad::setColumns(int c)
{
    // Only two layouts exist: 7 becomes 6, and 12 becomes 8.
    c = c >= 8 ? 8 : 6;
    if (c == _columns)
        return;
    _columns = c;
    emit columnsChanged();
}

void CodeKeypad::setEnabled(bool e)
{
    if (e == _enabled)
        return;
    _enabled = e;
    emit enabledChanged();
}

void CodeKeypad::setCanConnect(bool c)
{
    if (c == _canConnect)
        return;
    _canConnect = c;
    emit canConnectChanged();
    if (c && _focused != kConnect) {
        // Set without touching _lastLetter, so Up from Connect still returns to the last letter.
        _focused = kConnect;
        emit focusedChanged();
    }
}

void CodeKeypad::move(int index)
{
    if (index == _focused)
        return;
    _focused = index;
    if (index < kChars)
        _lastLetter = index;
    emit focusedChanged();
}

void CodeKeypad::press()
{
    if (!_enabled)
        return;
    if (_focused < kChars) {
        _lastLetter = _focused;
        emit charTyped(QString(PairCode::alphabet().at(_focused)));
    } else if (_focused == kBackspace) {
        emit backspacePressed();
    } else if (_focused == kPaste) {
        emit pastePressed();
    } else {
        emit connectPressed();
    }
}

void CodeKeypad::tap(int index)
{
    // The upper bound matters because press() treats whatever is not a letter, Backspace or Paste
    // as Connect.
    if (!_enabled || index < 0 || index > kConnect)
        return;
    move(index);
    press();
}

int CodeKeypad::keyId(const TvKeyEvent& e) { return e.logicalKey; }

// A fresh press acts at once, and its own release is then ignored through _downKeys. A release
// with no press seen here also acts, unless the key was held at opening, a swallow is pending or
// the keypad has only just opened. Repeats do not act, so a held OK types one letter.
bool CodeKeypad::activates(const TvKeyEvent& e)
{
    const int id = keyId(e);
    if (e.isRepeat())
        return false;
    if (e.isDown()) {
        // A new press ends the pending swallow, as its release is now covered by _downKeys.
        _swallowOk = false;
        _downKeys.insert(id);
        return true;
    }
    if (_downKeys.remove(id))
        return false;
    if (_openKeys.remove(id))
        return false;
    if (_swallowOk) {
        _swallowOk = false;
        return false;
    }
    // Opened at 1000 ms, a lone release at 1300 is ignored and one at 1350 presses.
    return _clock->monotonicMs() - _openedAtMs >= kOpenGuardMs;
}

void CodeKeypad::swallowHeldOk()
{
    // A key's release may have gone to the dialog; its entry left here would make a later lone
    // release go unheard.
    _downKeys.clear();
    const KeyboardState& held = KeyboardState::instance();
    for (int i = 0; i < held.count(); ++i) {
        if (tvRemoteActivate(held.at(i).logicalKey))
            _swallowOk = true;
    }
}

bool CodeKeypad::handleKey(const TvKeyEvent& e)
{
    const int key = e.logicalKey;
    if (tvIsBackKey(key))
        return false;
    if (tvIsOkPress(e)) {
        if (activates(e))
            press();
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        // Releases are taken too, so they do not travel on to the screen around; repeats pass and
        // keep the highlight moving.
        if (e.isUp() || !_enabled)
            return true;
        switch (key) {
        case Qt::Key_Left:
            move(left(_focused, _columns));
            break;
        case Qt::Key_Right:
            move(right(_focused, _columns));
            break;
        case Qt::Key_Up:
            move(up(_focused, _columns, _lastLetter));
            break;
        default:
            move(down(_focused, _columns));
            break;
        }
        return true;
    }
    if (e.isUp())
        return false;
    const Qt::KeyboardModifiers mods = e.modifiers;
    // Must come before the modifier test below, which would turn the shortcut away. A repeat is
    // taken but does not paste again.
    if (key == Qt::Key_V && (mods & (Qt::ControlModifier | Qt::MetaModifier))) {
        if (e.isDown() && _enabled)
            emit pastePressed();
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (_enabled)
            emit backspacePressed();
        return true;
    }
    if (!e.isDown() || (mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)))
        return false;
    QString ch = e.text;
    // Qt's key codes in this range equal the ASCII codes, so 0x41 gives "A" when the event has no
    // text.
    if (ch.isEmpty() && key >= 0x21 && key <= 0x7e)
        ch = QChar(key); // the key's label
    if (ch.size() != 1)
        return false;
    ch = ch.toUpper();
    const QChar c = ch.at(0);
    if (PairCode::isCodeChar(c)) {
        if (_enabled)
            emit charTyped(ch);
        return true;
    }
    // Spaces and control characters are left to others; a visible character outside the code
    // alphabet is taken and reported as rejected.
    if (c.unicode() < 33 || c.unicode() == 127)
        return false;
    if (_enabled)
        emit rejected();
    return true;
}

bool CodeKeypad::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers, const QString& text)
{
    TvKeyEvent e = TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode);
    e.modifiers = Qt::KeyboardModifiers(modifiers);
    e.text = text;
    return handleKey(e);
}

bool CodeKeypad::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers)
{
    // The key is still down here. Passed on, this release would take the key out of _downKeys, and
    // the real one could then press a second time.
    if (autoRepeat)
        return !tvIsBackKey(key);
    TvKeyEvent e = TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode);
    e.modifiers = Qt::KeyboardModifiers(modifiers);
    return handleKey(e);
}
