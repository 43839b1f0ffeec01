/*
 * Computes the monogram letter, the chips and the accent tint from plain arguments, and keeps the
 * screen metrics in step with the window. Both window setters store their value and go through
 * update(), which signals only when the metrics differ.
 */
#include "widgets/playlists/playlist_card.h"

QString PlaylistMonogram::initialOf(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Never half a surrogate pair.
    const int n = t.at(0).isHighSurrogate() && t.size() > 1 && t.at(1).isLowSurrogate() ? 2 : 1;
    return t.left(n).toUpper();
}

QColor PlaylistCard::peach(const QColor& accent)
{
    // Each channel moves 45 % of its distance to 255: 168 becomes 168 + 87 × 0.45 = 207.15,
    // rounded to 207, and 255 stays 255.
    const auto mix = [](int v) { return int(std::lround(v + (255 - v) * 0.45)); };
    return QColor(mix(accent.red()), mix(accent.green()), mix(accent.blue()));
}

QList<PlaylistChipSpec> PlaylistCard::chipsFor(bool xtream, bool isDefault, bool inUse, const QString& inUseLabel,
                                               const QString& defaultLabel, const QColor& accent)
{
    // The type chip is unconditional, so the list holds one to three chips and is never empty.
    QList<PlaylistChipSpec> chips{{PlaylistChipSpec::type, xtream ? QStringLiteral("XTREAM") : QStringLiteral("M3U"),
                                   QColor(0xD2, 0xCA, 0xDF)}};
    if (isDefault)
        chips.append({PlaylistChipSpec::isDefault, defaultLabel, QColor(0xE2, 0xB9, 0x3B)});
    if (inUse)
        chips.append({PlaylistChipSpec::inUse, inUseLabel, peach(accent)});
    return chips;
}

void PlaylistsLayout::setWindowWidth(double w)
{
    if (w == _w)
        return;
    _w = w;
    update();
}

void PlaylistsLayout::setWindowHeight(double h)
{
    if (h == _h)
        return;
    _h = h;
    update();
}

void PlaylistsLayout::update()
{
    const PlaylistsMetrics m = PlaylistsMetrics::of(_w, _h);
    if (m == _m)
        return;
    _m = m;
    emit changed();
}
