/*
 * Runs a text entry panel for a remote, a pointer and a hardware keyboard. The layout functions
 * hold no cursor state: they build two fixed key grids and compute moves over them. handleKey
 * sorts events in a fixed order, and a typing flag decides whether Space and Enter belong to the
 * hardware keyboard or press the key under the cursor. Edits from every input go through
 * setTextValue, where the formatters run and the owner is told. close keeps the first result and
 * pops the attached route with it.
 */
#include "widgets/tv_keyboard.h"

#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "utils/clock.h"
#include "utils/dpad_direction.h"
#include "utils/keyboard_state.h"
#include "utils/text_entry.h"
#include "widgets/guarded_dialog_route.h"

#include <QVariantMap>

#include <algorithm>

// --- result ---

QVariant TvKeyboardResult::toVariant() const
{
    QVariantMap m{{QStringLiteral("outcome"), int(outcome)}};
    // The key is left out when there is none, so reading it back can tell "no key" from a key id
    // of 0.
    if (keyId)
        m.insert(QStringLiteral("keyId"), *keyId);
    return m;
}

TvKeyboardResult TvKeyboardResult::fromVariant(const QVariant& v)
{
    TvKeyboardResult r;
    const QVariantMap m = v.toMap();
    if (!m.contains(QStringLiteral("outcome")))
        return r;
    const int o = m.value(QStringLiteral("outcome")).toInt();
    // The range check relies on system being the last enumerator. A stored 3 is out of range and
    // leaves the default, dismissed.
    if (o >= 0 && o <= int(TvKeyboardOutcome::system))
        r.outcome = TvKeyboardOutcome(o);
    if (m.contains(QStringLiteral("keyId")))
        r.keyId = m.value(QStringLiteral("keyId")).toInt();
    return r;
}

// --- layout ---

namespace {

std::vector<TvKeySpec> chars(const QString& s)
{
    std::vector<TvKeySpec> row;
    // Each UTF-16 unit becomes one key of 2 units, so ten characters make a row 20 units wide. A
    // character outside the basic plane would be split into two keys.
    for (const QChar c : s)
        row.push_back({TvKeyKind::char_, QString(c), 2});
    return row;
}

std::vector<TvKeySpec> bottomRow()
{
    // The widths add up to 4 + 4 + 8 + 4 = 20 units, as wide as the ten-key rows above. Vertical
    // moves compare positions in units, so the rows must keep equal totals to line up.
    return {{TvKeyKind::page, {}, 4}, {TvKeyKind::system, {}, 4}, {TvKeyKind::space, {}, 8}, {TvKeyKind::action, {}, 4}};
}

TvKeyRows makeLetters()
{
    TvKeyRows rows;
    rows.push_back(chars(QStringLiteral("1234567890")));
    rows.push_back(chars(QStringLiteral("qwertyuiop")));
    auto r2 = chars(QStringLiteral("asdfghjkl"));
    // Nine letters and this key fill the 20 units.
    r2.push_back({TvKeyKind::backspace, {}, 2});
    rows.push_back(r2);
    std::vector<TvKeySpec> r3{{TvKeyKind::shift, {}, 2}};
    for (const TvKeySpec& k : chars(QStringLiteral("zxcvbnm.-")))
        r3.push_back(k);
    rows.push_back(r3);
    rows.push_back(bottomRow());
    return rows;
}

// This page has the same number of keys in each row as the letters page, so a cursor position is
// valid on both and the page key stays under the cursor after a switch. It has no shift key, but
// the shift state is kept while it shows.
TvKeyRows makeSymbols()
{
    TvKeyRows rows;
    rows.push_back(chars(QStringLiteral("1234567890")));
    rows.push_back(chars(QStringLiteral("@#$%&*()!?")));
    auto r2 = chars(QStringLiteral("/:;'\"+=_-"));
    r2.push_back({TvKeyKind::backspace, {}, 2});
    rows.push_back(r2);
    rows.push_back(chars(QStringLiteral(".,~^|\\<>[]")));
    rows.push_back(bottomRow());
    return rows;
}

} // namespace

const TvKeyRows& TvKeyboardLayout::letters()
{
    static const TvKeyRows rows = makeLetters();
    return rows;
}

const TvKeyRows& TvKeyboardLayout::symbols()
{
    static const TvKeyRows rows = makeSymbols();
    return rows;
}

// Needs at least one row and at least one key in the row it lands on. With an empty one the upper
// bound would be -1, below the lower bound, which std::clamp does not allow.
TvKeyPos TvKeyboardLayout::clamp(const TvKeyRows& rows, TvKeyPos p)
{
    const int row = std::clamp(p.row, 0, int(rows.size()) - 1);
    const int col = std::clamp(p.col, 0, int(rows[size_t(row)].size()) - 1);
    return {row, col};
}

TvKeyPos TvKeyboardLayout::left(const TvKeyRows& rows, TvKeyPos p)
{
    p = clamp(rows, p);
    const int n = int(rows[size_t(p.row)].size());
    // Horizontal moves wrap within the row: from column 0 of a ten-key row the cursor goes to
    // column 9.
    return {p.row, p.col == 0 ? n - 1 : p.col - 1};
}

TvKeyPos TvKeyboardLayout::right(const TvKeyRows& rows, TvKeyPos p)
{
    p = clamp(rows, p);
    const int n = int(rows[size_t(p.row)].size());
    return {p.row, p.col == n - 1 ? 0 : p.col + 1};
}

TvKeyPos TvKeyboardLayout::up(const TvKeyRows& rows, TvKeyPos p)
{
    p = clamp(rows, p);
    // Vertical moves do not wrap, so the top row returns the position unchanged, and down does the
    // same on the bottom row.
    return p.row == 0 ? p : vertical(rows, p, p.row - 1);
}

TvKeyPos TvKeyboardLayout::down(const TvKeyRows& rows, TvKeyPos p)
{
    p = clamp(rows, p);
    return p.row == int(rows.size()) - 1 ? p : vertical(rows, p, p.row + 1);
}

// Finds the key in the target row that lies under the centre of the current one. From column 4 of
// a ten-key row the centre is 4 * 2 + 1 = 9; the bottom row's keys end at 4, 8, 16 and 20, so
// Space at column 2 is chosen. A centre right on a border goes to the key on its right: up from
// Space has centre 12 and lands on column 6, so down and up need not return to the start.
TvKeyPos TvKeyboardLayout::vertical(const TvKeyRows& rows, TvKeyPos p, int targetRow)
{
    const auto& from = rows[size_t(p.row)];
    double centre = 0;
    for (int i = 0; i < p.col; ++i)
        centre += from[size_t(i)].units;
    centre += from[size_t(p.col)].units / 2.0;
    const auto& to = rows[size_t(targetRow)];
    double end = 0;
    for (int i = 0; i < int(to.size()); ++i) {
        end += to[size_t(i)].units;
        if (end > centre)
            return {targetRow, i};
    }
    // Reached when the centre lies at or past the end of a shorter target row.
    return {targetRow, int(to.size()) - 1};
}

// --- panel ---

std::function<qint64()> TvKeyboardPanel::clockMs = [] { return Clock::instance().nowMs(); };

TvKeyboardPanel::TvKeyboardPanel(QObject* parent) : QObject(parent)
{
    _own = new OlvoTextController(this);
    _controller = _own;
    init();
}

TvKeyboardPanel::TvKeyboardPanel(OlvoTextController* controller, QString hint, int maxLength, TvTextInputAction action,
                                 QString icon, TvTextCapitalization caps, std::vector<TvTextFormatter> formatters,
                                 QObject* parent)
    : QObject(parent), _controller(controller), _hint(std::move(hint)), _maxLength(maxLength), _action(action),
      _icon(std::move(icon)), _caps(caps), _formatters(std::move(formatters))
{
    // Without a controller the panel edits a text of its own, which it owns as parent. A
    // controller passed in is not owned; once it is deleted, the text reads as empty and edits are
    // dropped.
    if (!_controller) {
        _own = new OlvoTextController(this);
        _controller = _own;
    }
    init();
}

void TvKeyboardPanel::init()
{
    _openedAtMs = clockMs();
    const KeyboardState& ks = KeyboardState::instance();
    // Keys already held when the panel is built are remembered, so that letting go of the one that
    // opened it does not press a key here. See activates.
    for (int i = 0; i < ks.count(); ++i)
        _openKeys.insert(ks.at(i).logicalKey);
    switch (_caps) {
    case TvTextCapitalization::characters: _shift = TvShift::caps; break;
    case TvTextCapitalization::words:
    // Both modes start with a capital just for an empty text. With "abc" already in the field,
    // shift starts off.
    case TvTextCapitalization::sentences: _shift = text().isEmpty() ? TvShift::once : TvShift::off; break;
    case TvTextCapitalization::none: _shift = TvShift::off; break;
    }
    // The signal follows the controller itself, so the display line also updates when something
    // other than the panel changes the text.
    connect(_controller, &OlvoTextController::changed, this, &TvKeyboardPanel::textChanged);
}

Route* TvKeyboardPanel::makeRoute()
{
    auto* route = new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/widgets/TvKeyboardPanel.qml")),
                                         {{QStringLiteral("panel"), QVariant::fromValue<QObject*>(this)}}, Qt::transparent);
    // Ownership passes to the route, so the panel must not be used after the route is deleted.
    setParent(route);
    attach(route);
    return route;
}

double TvKeyboardPanel::scaleFor(QSizeF screen)
{
    // The tighter of the two dimensions wins. For 1920 x 1080 the width gives about 1.38 and the
    // height about 1.36, so the scale is about 1.36.
    const double s = std::min(screen.width() * 0.56 / 780.0, screen.height() * 0.42 / 334.0);
    return std::clamp(s, 0.45, 2.0);
}

QString TvKeyboardPanel::displayOf(const QString& text)
{
    // Lengths are counted in graphemes, so an accented letter or emoji made of several code units
    // counts once and is never cut in half.
    if (TextEntry::graphemeCount(text) <= 34)
        return text;
    return QStringLiteral("\u2026") + TextEntry::graphemeRight(text, 33);
}

void TvKeyboardPanel::setPanelFocused(bool f)
{
    if (_panelFocused == f)
        return;
    _panelFocused = f;
    emit cursorChanged();
}

void TvKeyboardPanel::moveTo(TvKeyPos p)
{
    if (p == _cursor)
        return;
    _cursor = p;
    emit cursorChanged();
}

// Decides whether an OK event presses the key under the cursor. A press seen here counts at once,
// and its release is then used up silently. Repeats never count, so holding OK types one
// character. The release of a key held since opening is ignored once. Any other release has no
// known press and counts from 350 ms after opening: at 100 ms it is dropped, at 400 ms it presses.
bool TvKeyboardPanel::activates(const TvKeyEvent& e)
{
    const int k = e.logicalKey;
    if (e.isDown()) {
        _downKeys.insert(k);
        return true;
    }
    if (e.isRepeat())
        return false;
    if (_downKeys.remove(k))
        return false;
    if (_openKeys.remove(k))
        return false;
    // A release whose press the panel did not see counts once it is late enough.
    return clockMs() - _openedAtMs >= kUnseenReleaseMs;
}

// The order of the checks matters. Back comes first so it can always close, and printable text
// comes before OK so that Space can be typed once hardware typing has begun. Returning true
// consumes the event even when nothing happens, as for the release of an arrow.
bool TvKeyboardPanel::handleKey(const TvKeyEvent& e)
{
    const int k = e.logicalKey;
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    if (tvIsBackKey(k)) {
        if (e.isDown())
            close(TvKeyboardOutcome::dismissed, k);
        return true;
    }
    if (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down) {
        if (e.isUp())
            return true;
        // An arrow ends hardware typing, so Space and Enter go back to pressing the key under the
        // cursor.
        _hardwareTyping = false;
        const TvKeyRows& r = rows();
        switch (k) {
        case Qt::Key_Up: moveTo(TvKeyboardLayout::up(r, _cursor)); break;
        case Qt::Key_Down: moveTo(TvKeyboardLayout::down(r, _cursor)); break;
        default:
            // The grid is always laid out left to right: never mirrored.
            moveTo(DpadHorizontal::step(k, Qt::LeftToRight) < 0 ? TvKeyboardLayout::left(r, _cursor)
                                                                 : TvKeyboardLayout::right(r, _cursor));
        }
        return true;
    }
    if (k == Qt::Key_Backspace || k == Qt::Key_Delete) {
        // Repeats pass too, so holding the key keeps deleting.
        if (!e.isUp())
            deleteLast();
        return true;
    }
    // Space alone cannot start hardware typing, since until then it serves as an OK key. After "a"
    // has been typed, Space adds a blank.
    if (tvSearchPrintable(e) && (k != Qt::Key_Space || _hardwareTyping)) {
        _hardwareTyping = true;
        // Typing Space bypasses activates, so its press is recorded here. Otherwise its release
        // could pass for one with an unseen press and press the key under the cursor.
        if (k == Qt::Key_Space)
            _downKeys.insert(k);
        type(e.text);
        return true;
    }
    if (!tvIsOkPress(e))
        return false;
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter || e.physicalUsage == TvKeys::UsageEnter
                       || e.physicalUsage == TvKeys::UsageNumpadEnter;
    // During hardware typing Enter submits the text, whatever key the cursor is on. Its repeats
    // and release are consumed without effect.
    if (_hardwareTyping && enter) {
        if (e.isDown())
            close(TvKeyboardOutcome::submitted, k);
        return true;
    }
    if (activates(e))
        press(_cursor, k);
    return true;
}

bool TvKeyboardPanel::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers, const QString& text)
{
    TvKeyEvent e = TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode);
    e.modifiers = Qt::KeyboardModifiers(modifiers);
    e.text = text;
    return handleKey(e);
}

bool TvKeyboardPanel::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers)
{
    // Auto-repeat releases arrive while the key is still down. Passing them on would clear its
    // entry in the pressed set, and the real release could then count as a second press.
    if (autoRepeat)
        return true;
    TvKeyEvent e = TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode);
    e.modifiers = Qt::KeyboardModifiers(modifiers);
    return handleKey(e);
}

void TvKeyboardPanel::tapKey(int row, int col)
{
    const TvKeyPos p = TvKeyboardLayout::clamp(rows(), {row, col});
    moveTo(p);
    press(p, std::nullopt);
}

// The key id matters just to the keys that close the panel, where it becomes part of the result.
// It is none for a tap.
void TvKeyboardPanel::press(TvKeyPos pos, std::optional<int> keyId)
{
    const TvKeyRows& r = rows();
    pos = TvKeyboardLayout::clamp(r, pos);
    const TvKeySpec& key = r[size_t(pos.row)][size_t(pos.col)];
    switch (key.kind) {
    case TvKeyKind::char_:
        type(_shift == TvShift::off ? key.text : key.text.toUpper());
        break;
    case TvKeyKind::backspace:
        deleteLast();
        break;
    case TvKeyKind::shift:
        // Cycles off, once, caps and back to off.
        _shift = _shift == TvShift::off ? TvShift::once : _shift == TvShift::once ? TvShift::caps : TvShift::off;
        emit pageChanged();
        break;
    case TvKeyKind::page:
        _symbols = !_symbols;
        _cursor = TvKeyboardLayout::clamp(rows(), _cursor);
        emit pageChanged();
        emit cursorChanged();
        break;
    case TvKeyKind::system:
        close(TvKeyboardOutcome::system, keyId);
        break;
    case TvKeyKind::space:
        type(QStringLiteral(" "));
        break;
    case TvKeyKind::action:
        close(TvKeyboardOutcome::submitted, keyId);
        break;
    }
}

// The limit is checked in graphemes before the formatters run, and text that does not fit is
// refused whole: at 99 of 100, a text of two characters adds nothing. A one-time shift is then
// spent, and in words mode it is set again after a blank or on an empty text.
void TvKeyboardPanel::type(const QString& t)
{
    const QString cur = text();
    if (_maxLength < TextEntry::graphemeCount(cur) + TextEntry::graphemeCount(t))
        return; // no partial text
    setTextValue(cur + t);
    const TvShift before = _shift;
    if (_shift == TvShift::once)
        _shift = TvShift::off;
    if (_caps == TvTextCapitalization::words && _shift == TvShift::off) {
        const QString now = text();
        if (now.isEmpty() || now.endsWith(QLatin1Char(' ')))
            _shift = TvShift::once;
    }
    // Compares the state before and after, so a shift that was spent and set again by the same
    // blank does not rebuild the rows.
    if (_shift != before)
        emit pageChanged();
}

void TvKeyboardPanel::deleteLast()
{
    const QString cur = text();
    if (cur.isEmpty())
        return;
    setTextValue(TextEntry::dropLastGrapheme(cur));
}

void TvKeyboardPanel::setTextValue(const QString& t)
{
    if (!_controller)
        return;
    const QString old = _controller->text();
    QString next = t;
    // Formatters run in list order. Each gets the unchanged old text and the output of the one
    // before it, so their order can change the result.
    for (const TvTextFormatter& f : _formatters)
        next = f(old, next);
    // If the formatters undo the edit, neither the controller nor the owner hears of it.
    if (next == old)
        return;
    _controller->setText(next);
    if (onChanged)
        onChanged(next);
}

void TvKeyboardPanel::close(TvKeyboardOutcome outcome, std::optional<int> keyId)
{
    if (_closing)
        return;
    // The flag and the result are set before the signal, so a handler can read result() and a
    // nested close has no effect. Without a route on a navigator, the signal and result() are the
    // only ways to learn the outcome.
    _closing = true;
    _result = TvKeyboardResult{outcome, keyId};
    emit closeRequested();
    if (_route && _route->navigator())
        _route->navigator()->popRoute(_route, _result->toVariant());
}

QVariantList TvKeyboardPanel::rowsModel() const
{
    const AppLocalizations& l = L10nQml::instance().strings();
    QVariantList out;
    const TvKeyRows& r = rows();
    for (int row = 0; row < int(r.size()); ++row) {
        QVariantList keys;
        for (int col = 0; col < int(r[size_t(row)].size()); ++col) {
            const TvKeySpec& k = r[size_t(row)][size_t(col)];
            QString face, label;
            switch (k.kind) {
            case TvKeyKind::char_:
                // Uses the same case rule as press, so the face shows the character that will be
                // typed. This is why a shift change has to emit pageChanged.
                face = label = _shift == TvShift::off ? k.text : k.text.toUpper();
                break;
            case TvKeyKind::backspace:
                face = QStringLiteral("\u232B");
                label = l.text(u"backspace");
                break;
            case TvKeyKind::shift:
                face = _shift == TvShift::caps ? QStringLiteral("\u21EA") : QStringLiteral("\u21E7");
                label = l.text(u"tvKbShift");
                break;
            case TvKeyKind::page:
                face = _symbols ? QStringLiteral("ABC") : QStringLiteral("?123");
                label = l.text(_symbols ? u"tvKbLetters" : u"tvKbSymbols");
                break;
            case TvKeyKind::system:
                face = QStringLiteral("\u2328");
                label = l.text(u"tvKbSystem");
                break;
            case TvKeyKind::space:
                face = QStringLiteral("\u2423");
                label = l.text(u"tvKbSpace");
                break;
            case TvKeyKind::action:
                face = searchAction() ? QStringLiteral("\u2315") : QStringLiteral("\u2713");
                label = l.text(searchAction() ? u"search" : u"actionDone");
                break;
            }
            // The action key is always accented, while shift is accented just when it is on, for
            // one letter or locked.
            keys.append(QVariantMap{{QStringLiteral("kind"), int(k.kind)},
                                    {QStringLiteral("units"), k.units},
                                    {QStringLiteral("face"), face},
                                    {QStringLiteral("label"), label},
                                    // Drawn as the app's icon, not printed.
                                    {QStringLiteral("icon"), k.kind != TvKeyKind::char_ && k.kind != TvKeyKind::page},
                                    {QStringLiteral("accent"), k.kind == TvKeyKind::action
                                                                   || (k.kind == TvKeyKind::shift && _shift != TvShift::off)}});
        }
        out.append(QVariant(keys));
    }
    return out;
}
