/*
 * Derives a card's colours and frame from its tone and state flags. cinemaFocusLook() is a pure
 * function; the controller keeps its inputs, runs it after each setter and signals only when the
 * resulting look differs. The controller also turns an OK key press into activated().
 */
#include "widgets/playlists/cinema_focus_card.h"

#include <algorithm>

QString cinemaToneText(CinemaTone tone)
{
    switch (tone) {
    case CinemaTone::card: return QStringLiteral("CinemaTone.card");
    case CinemaTone::raised: return QStringLiteral("CinemaTone.raised");
    case CinemaTone::accent: return QStringLiteral("CinemaTone.accent");
    case CinemaTone::danger: return QStringLiteral("CinemaTone.danger");
    }
    return {};
}

QColor cinemaWithSatLight(const QColor& c, double saturation, double lightness)
{
    const QColor hsl = c.toHsl();
    // A grey has no hue and reports -1; raised to 0, it is tinted as red.
    return QColor::fromHslF(std::max<float>(0, hsl.hslHueF()), float(saturation), float(lightness), hsl.alphaF());
}

// Moves each channel the fraction t towards 255 and keeps alpha: 85 at 0.30 becomes 85 + 170 *
// 0.30 = 136.
QColor cinemaMixToWhite(const QColor& c, double t)
{
    const auto mix = [t](int v) { return int(std::lround(v + (255 - v) * t)); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()), c.alpha());
}

namespace {

// Replaces the alpha, whatever the colour had before.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// `over` at opacity `a` laid over the opaque `base`.
QColor over(const QColor& base, const QColor& top, double a)
{
    // Ignores the alpha of both colours and gives an opaque result: 34 under 168 at 0.24 becomes
    // 66.
    const auto mix = [a](int b, int t) { return int(std::lround(b + (t - b) * a)); };
    return QColor(mix(base.red(), top.red()), mix(base.green(), top.green()), mix(base.blue(), top.blue()));
}

const QColor kDanger(0xFF, 0x3B, 0x3B);
// Fill colours in the order the look takes them, from lighter to darker.
const QColor kRaised0(0x26, 0x1D, 0x33), kRaised1(0x22, 0x1A, 0x2E), kRaised2(0x19, 0x13, 0x21);
const QColor kCard0(0x22, 0x1A, 0x2E), kCard1(0x19, 0x13, 0x21), kCard2(0x0B, 0x08, 0x12);

} // namespace

CinemaLook cinemaFocusLook(CinemaTone tone, bool focused, bool selected, bool error, bool calm, const QColor& accent)
{
    // An error outranks the accent, so it also tints focused, accent and selected cards.
    const QColor key = tone == CinemaTone::danger || error ? kDanger : accent;
    CinemaLook l;
    // Focus overrides tone and selection. The early return also skips the error frame below, so
    // there an error shows through key alone.
    if (focused) {
        l.fill = {cinemaWithSatLight(key, 0.34, 0.155), cinemaWithSatLight(key, 0.45, 0.085), cinemaWithSatLight(key, 0.45, 0.10)};
        l.frame = cinemaMixToWhite(key, 0.30);
        l.frameWidth = 2.3;
        // Calm turns the glow off by flag and blur; its colour is set all the same.
        l.hasGlow = !calm;
        l.glow = withAlpha(key, 0.30);
        l.glowBlur = calm ? 0 : 24;
        return l;
    }
    switch (tone) {
    case CinemaTone::raised:
        l.fill = {kRaised0, kRaised1, kRaised2};
        l.frame = withAlpha(Qt::white, 0.14);
        l.frameWidth = 1.2;
        break;
    case CinemaTone::accent:
        l.fill = {over(kCard0, key, 0.24), over(kCard1, key, 0.18), over(kCard2, key, 0.16)};
        l.frame = withAlpha(key, 0.62);
        l.frameWidth = 1.2;
        break;
    case CinemaTone::card:
    // An unselected danger card looks just like a plain one; its red appears only with focus or
    // selection.
    case CinemaTone::danger:
        if (selected) {
            l.fill = {over(kCard0, key, 0.12), over(kCard1, key, 0.08), over(kCard2, key, 0.07)};
            l.frame = withAlpha(key, 0.60);
            l.frameWidth = 1.5;
        } else {
            l.fill = {kCard0, kCard1, kCard2};
            l.frame = withAlpha(Qt::white, 0.11);
            l.frameWidth = 1.2;
        }
        break;
    }
    // Runs after the switch to replace the frame the tone has set, while the tone's fill stays.
    if (error) {
        l.frame = withAlpha(kDanger, 0.70);
        l.frameWidth = 1.5;
    }
    return l;
}

CinemaFocusCardController::CinemaFocusCardController(QObject* parent) : QObject(parent)
{
    recompute();
}

void CinemaFocusCardController::recompute()
{
    const CinemaLook l = cinemaFocusLook(_tone, _focused, _selected, _error, _calm, _accent);
    // Some inputs change nothing visible, such as selected on a raised card, and then no signal
    // goes out.
    if (l == _look)
        return;
    _look = l;
    emit lookChanged();
}

void CinemaFocusCardController::setToneIndex(int t)
{
    // Clamped before the cast, so an index of 7 becomes 3 and a negative one 0.
    _tone = CinemaTone(std::clamp(t, 0, 3));
    recompute();
}
void CinemaFocusCardController::setFocused(bool v) { _focused = v; recompute(); }
void CinemaFocusCardController::setSelected(bool v) { _selected = v; recompute(); }
void CinemaFocusCardController::setError(bool v) { _error = v; recompute(); }
void CinemaFocusCardController::setCalm(bool v) { _calm = v; recompute(); }
void CinemaFocusCardController::setAccent(const QColor& c) { _accent = c; recompute(); }

bool CinemaFocusCardController::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    const TvKeyEvent e = TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode);
    // Returning false tells the caller that the key was not used; only an OK press emits
    // activated().
    if (!tvIsOkPress(e))
        return false;
    emit activated();
    return true;
}
