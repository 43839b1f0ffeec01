/*
 * Turns key events, text input edits and focus reports into changes of a text controller and
 * signals for the owner. Keys go through handleKey, which picks an action by mode and key class;
 * editing starts and ends in setEditing, which resets the per-session state and informs the view.
 * Armed, typed and tail keys carry over between events and decide what a later release or repeat
 * means. Work that has to wait for the view runs in post-frame callbacks, which hold a QPointer
 * and check the state again because the field may have changed or gone by then.
 */
#include "widgets/tv_search_field.h"

#include "navigation/navigator.h"
#include "services/device_performance.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"
#include "utils/keyboard_state.h"
#include "utils/text_entry.h"
#include "widgets/tv_keyboard.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>

#include <algorithm>

// --- text controller ---

OlvoTextController::OlvoTextController(QString text, QObject* parent) : QObject(parent)
{
    setText(text);
}

void OlvoTextController::setValue(const QString& text, int selectionStart, int selectionEnd)
{
    // Out-of-range offsets are pulled in rather than refused: "abc" with a selection of 5..5 is
    // stored as 3..3. All three members are written before the one signal, so a listener can't
    // read new text with an old selection.
    const int n = int(text.size());
    selectionStart = std::clamp(selectionStart, 0, n);
    selectionEnd = std::clamp(selectionEnd, 0, n);
    if (text == _text && selectionStart == _selStart && selectionEnd == _selEnd)
        return;
    _text = text;
    _selStart = selectionStart;
    _selEnd = selectionEnd;
    emit changed();
}

// --- style, printable ---

TvSearchStyle TvSearchStyle::copyWith(double newFontSize, double newHeight, double newRadius, std::optional<int> newWeight) const
{
    TvSearchStyle s = *this;
    s.fontSize = newFontSize;
    s.height = newHeight;
    s.radius = newRadius;
    // An absent weight keeps the current one, so this call can't clear a weight that is set.
    if (newWeight)
        s.fontWeight = newWeight;
    return s;
}

bool tvSearchPrintable(const TvKeyEvent& e)
{
    if (e.isUp() || e.text.isEmpty())
        return false;
    if (e.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Decoding to code points joins surrogate pairs, so an emoji is tested as one character and
    // not as two halves. A single control character rejects the whole text, as "\r" (13) does.
    for (const char32_t cp : e.text.toUcs4()) {
        if (cp < 32 || (cp >= 127 && cp <= 159))
            return false;
    }
    return true;
}

// --- field ---

std::function<qint64()> TvSearchField::clockMs = [] { return Clock::instance().nowMs(); };
bool TvSearchField::tvKeyboardEnabled = true;

TvSearchField::TvSearchField(QObject* parent) : QObject(parent)
{
    _ownText = new OlvoTextController(this);
    setTextController(_ownText);
}

TvSearchField::~TvSearchField()
{
    // Set before the route is popped: QPointers to this object are not null yet while this
    // destructor runs, so if the pop resumes openInAppKeyboard at once, this flag is what makes it
    // return.
    _disposed = true;
    observeMetrics(false);
    if (_keyboardRoute && _keyboardRoute->navigator())
        _keyboardRoute->navigator()->popRoute(_keyboardRoute);
    _tailKeys.clear();
}

void TvSearchField::setTextController(OlvoTextController* c)
{
    // Null brings back the field's own controller. The pointer can therefore become null only when
    // an outside controller is destroyed, which is why other methods test it.
    if (!c)
        c = _ownText;
    if (_text == c)
        return;
    // Without this, the former controller would go on triggering onControllerChanged.
    if (_text)
        disconnect(_text, nullptr, this, nullptr);
    _text = c;
    connect(_text, &OlvoTextController::changed, this, &TvSearchField::onControllerChanged);
    _hasText = !_text->text().isEmpty();
    emit configChanged();
    emit viewChanged();
}

void TvSearchField::onControllerChanged()
{
    const bool has = !text().isEmpty();
    // The view hears of text only when it turns empty or stops being empty: going from "a" to "ab"
    // emits nothing here.
    if (has != _hasText) {
        _hasText = has;
        emit viewChanged();
    }
}

// An equal value returns without a signal, which keeps two-way bindings from looping. Both signals
// are sent because values such as the hint and the active flag also feed view properties like
// shownHint and inputFocusable.
#define FIELD_SETTER(name, member, type)                                                                               \
    void TvSearchField::name(type v)                                                                                   \
    {                                                                                                                  \
        if (member == v)                                                                                               \
            return;                                                                                                    \
        member = v;                                                                                                    \
        emit configChanged();                                                                                          \
        emit viewChanged();                                                                                            \
    }
FIELD_SETTER(setHint, _hint, const QString&)
FIELD_SETTER(setFocusedHint, _focusedHint, const QString&)
FIELD_SETTER(setMaxLength, _maxLength, int)
FIELD_SETTER(setActive, _active, bool)
FIELD_SETTER(setDirectTyping, _directTyping, bool)
FIELD_SETTER(setKeepFocusWhileTyping, _keepFocus, bool)
FIELD_SETTER(setOwnClear, _ownClear, bool)
FIELD_SETTER(setClearTooltip, _clearTooltip, const QString&)
FIELD_SETTER(setIcon, _icon, const QString&)
FIELD_SETTER(setKeyboardType, _keyboardType, int)
FIELD_SETTER(setStyle, _style, const TvSearchStyle&)
FIELD_SETTER(setFontSize, _style.fontSize, double)
FIELD_SETTER(setRadius, _style.radius, double)
#undef FIELD_SETTER

void TvSearchField::setFieldHeight(double v)
{
    // A negative number means no fixed height, matching the getter, which reports an unset height
    // as -1.
    const std::optional<double> h = v < 0 ? std::nullopt : std::optional<double>(v);
    if (_style.height == h)
        return;
    _style.height = h;
    emit configChanged();
}

void TvSearchField::setTextInputActionIndex(int v)
{
    // Any number other than 1 selects search.
    const auto a = v == 1 ? TvTextInputAction::done : TvTextInputAction::search;
    if (a == _action)
        return;
    _action = a;
    emit configChanged();
}

void TvSearchField::setTextCapitalizationIndex(int v)
{
    // Clamping keeps the cast inside the enum: 7 becomes 3, characters.
    const auto c = TvTextCapitalization(std::clamp(v, 0, 3));
    if (c == _caps)
        return;
    _caps = c;
    emit configChanged();
}

void TvSearchField::setRemoteMode(bool v)
{
    if (_remoteMode == v)
        return;
    _remoteMode = v;
    // Plain mode takes over at once: editing ends without a rebuild step.
    if (!v && _editing)
        setEditing(false);
    emit configChanged();
    emit viewChanged();
}

bool TvSearchField::readOnly() const
{
    if (!_remoteMode)
        return false;
    // In remote mode the input is writable only during editing, with the on-screen keyboard closed
    // and no reattach under way. That lets reattach() make the input read-only for a moment just
    // by raising its flag.
    return !(_editing && !_reattaching && !_keyboardOpen);
}

bool TvSearchField::caretShown() const
{
    return !_remoteMode || (_editing && !_keyboardOpen);
}

bool TvSearchField::inputFocusable() const
{
    if (!_remoteMode)
        return true;
    // With the active flag set, the inner input can take focus only once editing has begun.
    return _active ? _editing : true;
}

bool TvSearchField::keyboardIconShown() const
{
    return _remoteMode && (_hasFocus || _active) && !_editing;
}

void TvSearchField::setAvailableWidth(double w)
{
    if (w == _availableWidth)
        return;
    _availableWidth = w;
    emit viewChanged();
}

QString TvSearchField::hintFor(double availableWidth) const
{
    const bool useFocused = (_hasFocus || _active) && !_editing && _remoteMode && !_focusedHint.isEmpty();
    if (!useFocused)
        return _hint;
    if (availableWidth < 0)
        return _focusedHint;
    // What is left for the text after both side boxes and the insets. With the default style and a
    // width of 320 this is 320 - 32 - 44 - 8 - 6 = 230, so a focused hint wider than 230 pixels
    // gives way to the plain one.
    const double room = availableWidth - _style.iconBox - std::max(_style.iconSize + 28, _style.iconBox) - 2 * _style.insetH - 6;
    if (room <= 0)
        return _hint;
    QFont f;
    f.setPixelSize(int(_style.fontSize));
    if (_style.fontWeight)
        f.setWeight(QFont::Weight(*_style.fontWeight));
    const double w = QFontMetricsF(f).horizontalAdvance(_focusedHint);
    return w <= room ? _focusedHint : _hint;
}

// --- keys ---

TvSearchField::KeyClass TvSearchField::classify(const TvKeyEvent& e) const
{
    const int k = e.logicalKey;
    if (tvIsBackKey(k))
        return KeyClass::back;
    if (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right)
        return KeyClass::arrow;
    // The physical usage is tested too, so Enter is recognised even when its logical key is
    // something else. Enter and select stay separate classes because act() submits on the first
    // and reattaches on the second while editing.
    if (k == Qt::Key_Return || k == Qt::Key_Enter || e.physicalUsage == TvKeys::UsageEnter || e.physicalUsage == TvKeys::UsageNumpadEnter)
        return KeyClass::enter;
    if (k == Qt::Key_Select || k == TvKeys::GameButtonA || k == TvKeys::GameButtonSelect || k == TvKeys::Accept
        || e.physicalUsage == TvKeys::UsageSelect)
        return KeyClass::select;
    if (k == Qt::Key_Space)
        return KeyClass::space;
    return KeyClass::other;
}

static TvSearchExit exitOf(int key)
{
    switch (key) {
    case Qt::Key_Up: return TvSearchExit::up;
    case Qt::Key_Down: return TvSearchExit::down;
    case Qt::Key_Left: return TvSearchExit::left;
    default: return TvSearchExit::right;
    }
}

void TvSearchField::emitExit(TvSearchExit d)
{
    emit exitRequested(d);
    emit exit(int(d));
}

bool TvSearchField::consumeTail(const TvKeyEvent& e) const
{
    // This only answers the question; the entry stays until handleKey sees the release or a new
    // press.
    return !e.isDown() && _tailKeys.contains(e.logicalKey);
}

bool TvSearchField::handleKey(const TvKeyEvent& e)
{
    const int k = e.logicalKey;
    // The keypad modifier is ignored because macOS sets it on ordinary arrow keys. Repeats leave
    // the field as well here, since only the release is excluded.
    if (!_remoteMode) {
        // Plain mode: only Up and Down without modifiers leave the field.
        if ((k == Qt::Key_Up || k == Qt::Key_Down) && !e.isUp() && (e.modifiers & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (_editing)
                setEditing(false);
            emitExit(exitOf(k));
            return true;
        }
        return false;
    }

    // 1. The tail of a key that already acted.
    if (e.isDown()) {
        // A fresh press drops a stale entry whose release never arrived, so the key can act again.
        _tailKeys.remove(k);
    } else if (_tailKeys.contains(k)) {
        if (e.isUp())
            _tailKeys.remove(k);
        return true;
    }

    const KeyClass kc = classify(e);
    // 2. Back.
    if (kc == KeyClass::back) {
        // A repeat or release whose press was handled elsewhere is claimed but must not leave the
        // field.
        if (!e.isDown())
            return true;
        _tailKeys.insert(k);
        // Leaving from editing takes two presses: the first ends editing, the second reports the
        // exit.
        if (_editing)
            setEditing(false);
        else
            emitExit(TvSearchExit::back);
        return true;
    }
    // 3. Arrows.
    if (kc == KeyClass::arrow) {
        if (_editing && (k == Qt::Key_Left || k == Qt::Key_Right))
            return false; // the caret moves
        // An arrow still held down when focus arrives sends repeats; they are claimed here so they
        // don't carry the user straight out again.
        if (!e.isDown())
            return true;
        _tailKeys.insert(k);
        // Editing ends first, so the owner finds an idle field when it reacts to the exit.
        if (_editing)
            setEditing(false);
        emitExit(exitOf(k));
        return true;
    }
    // 4. Activation keys. Space types while editing, and into a text typed
    // directly.
    bool activation = kc == KeyClass::enter || kc == KeyClass::select;
    if (kc == KeyClass::space) {
        // While editing, Space is left to the text input. In the idle field it starts editing if
        // there is no text, but after "star" it falls through to direct typing and adds a space.
        if (_editing)
            return false;
        activation = !(_directTyping && _hasText);
    }
    if (activation) {
        if (e.isRepeat())
            return true;
        if (e.isDown()) {
            _armedKey = k;
            return act(e, kc);
        }
        // A press acts at once and arms its key, so the matching release is only claimed. A
        // release that finds no armed key, or another one, acts in place of the press the field
        // never saw.
        const std::optional<int> armed = _armedKey;
        _armedKey.reset();
        if (armed == k)
            return true;
        return act(e, kc); // a release whose press went elsewhere
    }
    // 5. Direct typing into the idle field.
    if (_editing || !_directTyping)
        return false;
    // remove() reports whether the key was in the set, so a release is claimed just when its press
    // or repeat was typed here.
    if (e.isUp())
        return _typedKeys.remove(k);
    const Qt::KeyboardModifiers m = e.modifiers;
    // Windows reports AltGr as Ctrl+Alt, so that pair must not count as a paste or select-all
    // chord.
    const bool command = (m & (Qt::ControlModifier | Qt::MetaModifier)) && !(m & Qt::AltModifier);
    const bool pasteChord = (command && k == Qt::Key_V) || (!command && (m & Qt::ShiftModifier) && k == Qt::Key_Insert);
    const bool selectAllChord = command && k == Qt::Key_A;
    if (pasteChord || selectAllChord) {
        // Noted for repeats too, which are claimed without acting: a held chord pastes once.
        _typedKeys.insert(k);
        if (e.isDown()) {
            if (pasteChord)
                paste();
            else
                selectAll();
        }
        return true;
    }
    // Repeats delete as well, so holding the key keeps removing characters. Delete does the same
    // as Backspace, because direct typing works at the end of the text.
    if (k == Qt::Key_Backspace || k == Qt::Key_Delete) {
        _typedKeys.insert(k);
        deleteBackward();
        return true;
    }
    if (tvSearchPrintable(e)) {
        _typedKeys.insert(k);
        insertText(e.text);
        return true;
    }
    return false;
}

bool TvSearchField::act(const TvKeyEvent& e, KeyClass kc)
{
    if (_editing && kc == KeyClass::select) {
        // Select never submits while editing. Within the first 600 ms it does nothing, so a quick
        // second press of OK doesn't disturb the input that is just opening.
        if (now() - _editClockMs > kReattachAfterMs)
            reattach();
        return true;
    }
    // Enter submits an idle field only if its text was typed straight into it: type "dune", press
    // Enter, and it is submitted. If "dune" was there already, Enter starts editing instead.
    if (!_editing && (kc != KeyClass::enter || !_typed || text().isEmpty())) {
        beginEdit();
        return true;
    }
    // The owner may move focus on submit, and losing focus clears the armed key. The tail entry
    // still claims the release in that case.
    if (e.isDown())
        _tailKeys.insert(e.logicalKey);
    submit();
    return true;
}

bool TvSearchField::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers, const QString& text)
{
    TvKeyEvent e = TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode);
    e.modifiers = Qt::KeyboardModifiers(modifiers);
    e.text = text;
    return handleKey(e);
}

bool TvSearchField::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers)
{
    if (autoRepeat)
        return false; // the release half of a repeat is no event of its own
    TvKeyEvent e = TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode);
    e.modifiers = Qt::KeyboardModifiers(modifiers);
    return handleKey(e);
}

// --- editing ---

void TvSearchField::markHeldActivationKey()
{
    // An owner may call beginEdit() from its own handling of an Enter press. The release then
    // arrives here while editing, and unless the key is armed it would count as an activation and
    // submit the field at once.
    const KeyboardState& ks = KeyboardState::instance();
    for (int i = 0; i < ks.count(); ++i) {
        const int k = ks.at(i).logicalKey;
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Select || k == TvKeys::GameButtonA
            || k == TvKeys::GameButtonSelect || k == TvKeys::Accept || k == Qt::Key_Space) {
            _armedKey = k;
            return;
        }
    }
}

bool TvSearchField::useOnScreenKeyboard() const
{
    return tvKeyboardEnabled && _remoteMode && DevicePerformance::instance().isTv();
}

void TvSearchField::beginEdit()
{
    if (_disposed || _keyboardOpen)
        return;
    // A second call doesn't restart the session: remote mode reattaches the input, plain mode just
    // asks for missing focus.
    if (_editing) {
        if (_remoteMode)
            reattach();
        else if (!_hasFocus)
            emit focusRequested();
        return;
    }
    // From here on the text no longer counts as directly typed, so Enter after editing has ended
    // starts editing again instead of submitting.
    _typed = false;
    markHeldActivationKey();
    if (useOnScreenKeyboard()) {
        openInAppKeyboard();
        return;
    }
    setEditing(true);
    if (!_hasFocus)
        emit focusRequested();
    // Focus is requested a second time after the frame: with the active flag set the input becomes
    // focusable only through the change to editing, and the view may not have taken that in at the
    // first request.
    QPointer<TvSearchField> self(this);
    FrameScheduler::instance().addPostFrameCallback([self](qint64) {
        if (self && !self->_disposed && self->_editing && !self->_hasFocus)
            emit self->focusRequested();
    });
    FrameScheduler::instance().scheduleFrame();
}

void TvSearchField::setEditing(bool on)
{
    if (_editing == on)
        return;
    _editing = on;
    // Lowering the flag also cancels a pending reattach, whose callback returns when it finds it
    // false.
    _reattaching = false;
    if (on) {
        _editClockMs = now();
        _insetSeen = false;
        _tailKeys.clear();
    }
    observeMetrics(on);
    emit viewChanged();
    emit editingChanged(on);
}

void TvSearchField::observeMetrics(bool on)
{
    // Dropping the former connection first means repeated calls can't leave two of them.
    if (_metrics)
        disconnect(_metrics);
    if (!on || _disposed)
        return;
    if (QInputMethod* im = QGuiApplication::inputMethod()) {
        _metrics = connect(im, &QInputMethod::keyboardRectangleChanged, this, [this, im] {
            applyBottomInset(im->keyboardRectangle().height());
        });
    }
}

void TvSearchField::applyBottomInset(double inset)
{
    if (!_editing)
        return;
    if (inset > 0) {
        _insetSeen = true;
        return;
    }
    // An inset of 0 counts as closing only after the keyboard has been seen and the grace time is
    // over. If editing starts at 1000 and the inset is 300 at 1200, a 0 at 1350 is ignored (350
    // ms), while a 0 at 1500 ends editing.
    if (_insetSeen && now() - _editClockMs > kInsetGraceMs)
        setEditing(false); // the user closed the system keyboard
}

void TvSearchField::reattach()
{
    if (!_editing || _reattaching)
        return;
    // readOnly() turns true now and false again after the next frame, so the view sees the input
    // become writable anew while editing itself stays on. The callback restarts the clock, which
    // makes the next select wait another 600 ms.
    _reattaching = true;
    emit viewChanged();
    QPointer<TvSearchField> self(this);
    FrameScheduler::instance().addPostFrameCallback([self](qint64) {
        if (!self || self->_disposed || !self->_reattaching)
            return;
        self->_editClockMs = self->now();
        self->_reattaching = false;
        emit self->viewChanged();
    });
    FrameScheduler::instance().scheduleFrame();
}

void TvSearchField::submit()
{
    // All state is settled before the signal, so a slot may call beginEdit() without having it
    // undone here.
    setEditing(false);
    _typed = false;
    emit submitted(text());
}

void TvSearchField::inputEdited(const QString& newText, int cursor)
{
    if (!_text)
        return;
    QString t = newText;
    // The limit counts graphemes while the cursor is a UTF-16 offset, hence the second clamp. With
    // a limit of 3, "abcd" and cursor 4 become "abc" and cursor 3. A limit of zero or less cuts
    // nothing here.
    if (_maxLength > 0 && TextEntry::graphemeCount(t) > _maxLength) {
        t = TextEntry::graphemeLeft(t, _maxLength);
        cursor = std::min(cursor, int(t.size()));
    }
    if (t == _text->text()) {
        // Typed past the limit: the input shows what is kept again.
        if (t != newText)
            emit _text->changed();
        return;
    }
    _text->setValue(t, cursor, cursor);
    emit textChanged(t);
    if (_keepFocus && _editing) {
        // Until the callback runs, focusChanged() doesn't treat a loss of focus as the end of
        // editing. The callback then asks for focus back and puts the caret at the end.
        _refocusPending = true;
        QPointer<TvSearchField> self(this);
        FrameScheduler::instance().addPostFrameCallback([self](qint64) {
            if (!self || self->_disposed)
                return;
            self->_refocusPending = false;
            if (self->_editing && !self->_hasFocus) {
                emit self->focusRequested();
                const int end = int(self->text().size());
                self->_text->setSelection(end, end);
            }
        });
        FrameScheduler::instance().scheduleFrame();
    }
}

void TvSearchField::focusChanged(bool focused)
{
    if (_hadFocus && !focused) {
        // Text typed before leaving doesn't count as typed on return, so Enter then starts
        // editing. The key sets are dropped because the matching releases may go to another item.
        _typed = false;
        _armedKey.reset();
        _typedKeys.clear();
        // Focus lost to the on-screen keyboard, or about to be requested again, must not end the
        // session.
        if (!_refocusPending && !_keyboardOpen)
            setEditing(false);
    }
    // Entries from an earlier visit may have missed their releases and would swallow keys now.
    if (focused)
        _tailKeys.clear();
    _hadFocus = focused;
    if (_hasFocus != focused) {
        _hasFocus = focused;
        emit viewChanged();
    }
}

void TvSearchField::tapped()
{
    if (!_editing)
        beginEdit();
}

void TvSearchField::clearPressed()
{
    // With ownClear set the text is left alone; emptying it is up to whoever handles the signal.
    if (_ownClear) {
        emit clearRequested();
    } else if (_text) {
        _text->clear();
        emit textChanged(QString());
    }
    _typed = false;
}

void TvSearchField::refocusAfterFrame()
{
    QPointer<TvSearchField> self(this);
    FrameScheduler::instance().addPostFrameCallback([self](qint64) {
        if (self && !self->_disposed && !self->_hasFocus)
            emit self->focusRequested();
    });
    FrameScheduler::instance().scheduleFrame();
}

QCoro::Task<void> TvSearchField::openInAppKeyboard()
{
    if (_keyboardOpen || _disposed)
        co_return;
    // Raised before setEditing() so that its signals already find the input read-only and the
    // caret hidden. It also blocks a second panel.
    _keyboardOpen = true;
    setEditing(true);
    emit viewChanged();
    // The panel edits the same controller, so no text has to be copied back when it closes; the
    // callback only passes the change on to the owner.
    auto* panel = new TvKeyboardPanel(_text, _hint, _maxLength, _action, _icon, _caps);
    QPointer<TvSearchField> self(this);
    panel->onChanged = [self](const QString& t) {
        if (self)
            emit self->textChanged(t);
    };
    Route* route = panel->makeRoute();
    _keyboardRoute = route;
    auto pushed = Navigator::root().push(route);
    const QVariant value = co_await pushed;
    // The field may have been destroyed during the wait, so this test has to come before any use
    // of a member.
    if (!self || self->_disposed)
        co_return;
    if (_keyboardRoute == route)
        _keyboardRoute = nullptr;
    // The key that closed the panel may still be down. As a tail key, its repeats and release are
    // claimed instead of starting a new action.
    const TvKeyboardResult result = TvKeyboardResult::fromVariant(value);
    if (result.keyId)
        _tailKeys.insert(*result.keyId);
    _keyboardOpen = false;
    emit viewChanged();
    switch (result.outcome) {
    case TvKeyboardOutcome::system:
        // Editing is still on, so setEditing(true) would do nothing. The clock and the inset flag
        // are reset by hand, or time spent in the panel would use up the grace period of the
        // system keyboard.
        _editClockMs = now();
        _insetSeen = false;
        refocusAfterFrame();
        break;
    case TvKeyboardOutcome::submitted:
        _typed = false;
        setEditing(false);
        emit submitted(text());
        break;
    case TvKeyboardOutcome::dismissed:
        setEditing(false);
        refocusAfterFrame();
        break;
    }
}

// --- direct editing ---

void TvSearchField::writeText(const QString& t, int caret)
{
    if (!_text)
        return;
    _text->setValue(t, caret, caret);
    emit textChanged(t);
}

void TvSearchField::insertText(const QString& inserted)
{
    if (!_text)
        return;
    const QString cur = _text->text();
    const int n = int(cur.size());
    int a = _text->selectionStart();
    int b = _text->selectionEnd();
    QString before = cur;
    QString after;
    // A selection is replaced; otherwise the text is appended at the end, wherever the caret
    // stands. With "star wars" and 5..9 selected, inserting "trek" gives "star trek" with the
    // caret at 9.
    if (a >= 0 && b >= 0 && a != b) {
        a = std::clamp(a, 0, n);
        b = std::clamp(b, 0, n);
        if (a != b) {
            const int lo = std::min(a, b), hi = std::max(a, b);
            before = cur.left(lo);
            after = cur.mid(hi);
        }
    }
    // Selected text doesn't count, since it is being replaced: with a limit of 10 and "wars"
    // selected in "star wars", there is room for 5 characters. Longer input is cut to fit, and
    // with no room the text and selection stay as they are.
    const int room = _maxLength - TextEntry::graphemeCount(before) - TextEntry::graphemeCount(after);
    if (room <= 0)
        return;
    const QString cut = TextEntry::graphemeLeft(inserted, room);
    _typed = true;
    writeText(before + cut + after, int(before.size() + cut.size()));
}

void TvSearchField::deleteBackward()
{
    if (!_text)
        return;
    const QString cur = _text->text();
    if (cur.isEmpty())
        return;
    // The controller doesn't order the two ends, so they are sorted first. "dune" with a selection
    // of 3..1 loses "un" and becomes "de" with the caret at 1.
    const int a = std::min(_text->selectionStart(), _text->selectionEnd());
    const int b = std::max(_text->selectionStart(), _text->selectionEnd());
    if (a != b) {
        writeText(cur.left(a) + cur.mid(b), a);
        return;
    }
    // The last character of the whole text, wherever the caret stands.
    const QString t = TextEntry::dropLastGrapheme(cur);
    writeText(t, int(t.size()));
}

void TvSearchField::selectAll()
{
    // The selection is what makes the next typed character replace the whole text in insertText().
    if (_text && !_text->text().isEmpty())
        _text->setSelection(0, int(_text->text().size()));
}

void TvSearchField::paste()
{
    // Pasting here is for the idle field only; cleaning may leave nothing, in which case the text
    // is untouched.
    const std::optional<QString> clip = TextClipboard::instance().readText();
    if (!clip || clip->isEmpty() || _disposed || _editing)
        return;
    const QString cleaned = TextEntry::cleanPasted(*clip);
    if (!cleaned.isEmpty())
        insertText(cleaned);
}
