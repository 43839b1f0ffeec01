/*
 * Holds one optional status and works out its colour and text parts on each read, so a setter only
 * has to store a differing value and emit changed().
 */
#include "widgets/playlists/playlist_status_line.h"

PlaylistStatusLine::PlaylistStatusLine(QObject* parent) : QObject(parent) {}

void PlaylistStatusLine::setMetrics(const PlaylistsMetrics& metrics)
{
    if (metrics == _metrics)
        return;
    _metrics = metrics;
    emit changed();
}

void PlaylistStatusLine::setInfo(const std::optional<PlaylistStatusInfo>& info)
{
    if (info == _info)
        return;
    _info = info;
    emit changed();
}

void PlaylistStatusLine::setAlignEnd(bool on)
{
    if (on == _alignEnd)
        return;
    _alignEnd = on;
    emit changed();
}

QColor PlaylistStatusLine::toneColor() const
{
    // Without a status the colour falls back to green, so the view still gets a valid one.
    return QColor::fromRgba(_info ? _info->color : PlaylistStatusInfo::kGreen);
}

QString PlaylistStatusLine::label() const { return _info && _info->label ? *_info->label : QString(); }

QString PlaylistStatusLine::separator() const
{
    // Tests the trimmed detail just as detail() does, so no gap trails a lone label.
    return (_info && _info->label && !_info->detail.trimmed().isEmpty()) ? QStringLiteral("  ") : QString();
}

QString PlaylistStatusLine::detail() const
{
    return (_info && !_info->detail.trimmed().isEmpty()) ? _info->detail : QString();
}
