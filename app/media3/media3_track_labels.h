#pragma once

// Readable names of a native session's tracks ("English (eng) · 5.1 ·
// eac3", "Deutsch · SDH · Forced") and the rows of the track dialog: which
// rows exist, which are disabled, which one takes the focus first.

#include "l10n/app_localizations.h"
#include "media3/media3_vod_events.h"
#include "services/subtitle_prefs.h"

#include <QList>
#include <QString>

#include <optional>

class Media3TrackLabels {
public:
    // `number` is the track's position in its list, from 1.
    static QString audio(const Media3VodAudioTrack& track, int number, const AppLocalizations& l10n);
    static QString text(const Media3VodTextTrack& track, int number, const AppLocalizations& l10n, int dupIndex = 0);
    static QString textBase(const Media3VodTextTrack& track, int number, const AppLocalizations& l10n);
    static QString codecToken(const QString& mime);
    static std::optional<QString> channelLayout(int channels);
};

// What the dialog answers: the picked audio or text track, or (isText with
// no text) subtitles off; `rev` is the track set's revision it was shown for.
struct Media3TrackDialogResult {
    std::optional<Media3VodAudioTrack> audio;
    std::optional<Media3VodTextTrack> text;
    bool isText = false;
    std::optional<int> rev;
    bool operator==(const Media3TrackDialogResult&) const = default;
};

struct Media3TrackRow {
    enum class Kind { header, audio, off, text, subSize, subColor, subBox, sample, note, back };
    Kind kind = Kind::note;
    QString key;   // stable element key ("media3-track-audio-0", …)
    QString label;
    QString note;  // the second, smaller line; empty when none
    bool enabled = true;
    bool selected = false;
    int track = -1; // index in its track list
    bool focusable() const
    {
        return kind == Kind::audio || kind == Kind::off || kind == Kind::text || kind == Kind::subSize
            || kind == Kind::subColor || kind == Kind::subBox || kind == Kind::back;
    }
    bool operator==(const Media3TrackRow&) const = default;
};

struct Media3TrackDialogPlan {
    QList<Media3TrackRow> rows;
    int initialFocus = -1; // index into `rows`
    bool empty = true;
};

namespace Media3TrackDialogRules {
constexpr int kMaxTextRows = 24;
constexpr double kMaxWidth = 440;
constexpr double kMaxHeightShare = 0.8;
constexpr double kBarrierOpacity = 0.62;
Media3TrackDialogPlan plan(const Media3VodTracks* tracks, const SubtitleStyle& style, const AppLocalizations& l10n);
// The label of a style row in the current style.
QString styleLabel(Media3TrackRow::Kind kind, const SubtitleStyle& style, const AppLocalizations& l10n);
SubtitleSize nextSize(SubtitleSize size);
}
