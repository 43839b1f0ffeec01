/*
 * Builds the failure card's texts and buttons and turns keys and taps into the caller's callbacks.
 * `forFailure` fills the card once; after that `order()` is the one source of button positions, so
 * the focus index, the list given to the view and `activate` agree on what an index means. `shown`
 * starts the arming time that `onKey` checks before an OK, while taps go straight to `activate`.
 */
#include "widgets/media3_status_card.h"

#include "utils/clock.h"

namespace {
enum class Arrow { none, left, right, up, down };
Arrow arrowOf(int key)
{
    switch (key) {
    case Qt::Key_Left: return Arrow::left;
    case Qt::Key_Right: return Arrow::right;
    case Qt::Key_Up: return Arrow::up;
    case Qt::Key_Down: return Arrow::down;
    default: return Arrow::none;
    }
}
} // namespace

// Failures that select the decoder wording of the body text instead of the general one.
bool Media3StatusCard::isDecoderFailure(Media3ErrorCategory c)
{
    return c == Media3ErrorCategory::decoderInit || c == Media3ErrorCategory::unsupported
        || c == Media3ErrorCategory::decoding;
}

QString Media3StatusCard::detailLine(const Media3Failure& f)
{
    // With code 4003, no HTTP status and step 2 the line ends in " 4003 http=na step=2".
    return QStringLiteral("W:") + Media3ErrorCategoryWire::wire(f.category) + u' ' + QString::number(f.code)
        + QStringLiteral(" http=") + (f.httpStatus ? QString::number(*f.httpStatus) : QStringLiteral("na"))
        + QStringLiteral(" step=") + QString::number(f.step);
}

Media3StatusCard* Media3StatusCard::forFailure(const Media3Failure& failure, bool offerStandard, Callbacks callbacks,
                                               const AppLocalizations& l, bool vod, bool useStandardFirst, QObject* parent)
{
    auto* card = new Media3StatusCard(parent);
    const bool decoder = isDecoderFailure(failure.category);
    card->_title = l.text(vod ? L10nKey::vodErrorTitle : L10nKey::media3ErrorTitle);
    card->_body = l.text(vod ? (decoder ? L10nKey::vodDecoderBody : L10nKey::vodErrorBody)
                             : (decoder ? L10nKey::media3DecoderBody : L10nKey::media3ErrorBody));
    card->_retryLabel = l.text(L10nKey::retry);
    card->_backLabel = l.text(L10nKey::settingsBack);
    // Label and callback are kept or dropped together: an offer without a callback shows no
    // button, and a callback without an offer is cleared. `order()` relies on the label alone to
    // decide whether the button exists.
    if (offerStandard && callbacks.useStandard)
        card->_standardLabel = l.text(L10nKey::media3UseStandard);
    else
        callbacks.useStandard = nullptr;
    card->_useStandardFirst = useStandardFirst;
    card->_detail = detailLine(failure);
    card->_cb = std::move(callbacks);
    return card;
}

QList<Media3StatusCard::Button> Media3StatusCard::order() const
{
    if (_standardLabel && _useStandardFirst)
        return {Button::standard, Button::retry, Button::back};
    if (_standardLabel)
        return {Button::retry, Button::standard, Button::back};
    return {Button::retry, Button::back};
}

QVariantList Media3StatusCard::buttonList() const
{
    QVariantList out;
    const QList<Button> buttons = order();
    for (int i = 0; i < buttons.size(); ++i) {
        const Button b = buttons[i];
        const QString key = b == Button::retry ? QStringLiteral("media3-card-retry")
            : b == Button::standard            ? QStringLiteral("media3-card-standard")
                                               : QStringLiteral("media3-card-back");
        // Reading `*_standardLabel` is valid here because `order()` lists the standard button only
        // when the label is set.
        const QString label = b == Button::retry ? _retryLabel : b == Button::standard ? *_standardLabel : _backLabel;
        out << QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("label"), label},
                           {QStringLiteral("primary"), i == 0 && b != Button::back}};
    }
    return out;
}

void Media3StatusCard::setRightToLeft(bool rtl)
{
    if (rtl == _rtl)
        return;
    _rtl = rtl;
    emit rightToLeftChanged();
}

// Monotonic time keeps a change of the wall clock from shortening or stretching the arming delay.
qint64 Media3StatusCard::now() const { return (_clock ? _clock : &Clock::instance())->monotonicMs(); }

void Media3StatusCard::setFocus(int index)
{
    if (index == _focus)
        return;
    _focus = index;
    emit focusIndexChanged();
}

void Media3StatusCard::shown()
{
    // Only the first call sets the time, so showing the card again does not restart the delay.
    if (!_shownAt)
        _shownAt = now();
    if (_focus < 0)
        setFocus(0);
}

// False until `shown` has run; a card shown at 1000 ms is armed from 1400 ms on.
bool Media3StatusCard::armed() const { return _shownAt && now() - *_shownAt >= kArmMs; }

bool Media3StatusCard::keyEvent(int type, int key, quint32 nativeScanCode)
{
    return onKey(TvKeyEvent::make(TvKeyEvent::Type(type), key, nativeScanCode));
}

bool Media3StatusCard::onKey(const TvKeyEvent& e)
{
    if (tvIsBackKey(e.logicalKey)) {
        // Back needs no arming. Its repeats and release are consumed without running the action
        // again.
        if (e.isDown() && _cb.back)
            _cb.back();
        return true;
    }
    const Arrow a = arrowOf(e.logicalKey);
    if (a != Arrow::none) {
        // Holding an arrow moves one step only, since repeats are consumed here.
        if (!e.isDown())
            return true;
        const int n = int(order().size());
        if (_focus < 0) {
            setFocus(0);
            return true;
        }
        // Right to left mirrors Left and Right only; Down is forward in both directions.
        const bool forward = a == Arrow::down || (a == Arrow::right && !_rtl) || (a == Arrow::left && _rtl);
        // Adding n - 1 steps back without going negative: with three buttons, back from 0 gives (0
        // + 2) % 3 = 2, and forward from 2 gives 3 % 3 = 0.
        setFocus((_focus + (forward ? 1 : n - 1)) % n);
        return true;
    }
    if (e.isDown() && tvIsOkPress(e)) {
        if (!armed() || _focus < 0)
            return false; // an early OK passes on unused
        activate(_focus);
        return true;
    }
    return false;
}

// Skips the arming check and leaves the focus where it was.
void Media3StatusCard::tap(int index) { activate(index); }

void Media3StatusCard::activate(int index)
{
    const QList<Button> buttons = order();
    // An index outside the current order is ignored, such as 2 on a card with only Retry and Back.
    if (index < 0 || index >= buttons.size())
        return;
    switch (buttons[index]) {
    case Button::retry:
        if (_cb.retry)
            _cb.retry();
        break;
    case Button::standard:
        if (_cb.useStandard)
            _cb.useStandard();
        break;
    case Button::back:
        if (_cb.back)
            _cb.back();
        break;
    }
}
