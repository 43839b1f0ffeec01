/*
 * Builds the track dialog: a label for each audio and subtitle track, and the ordered rows with
 * the one that first takes focus. plan() lays out the audio tracks, then the subtitles with an off
 * row, then the style rows and a sample, and asks the label functions for the texts. A track row
 * keeps the zero-based index into the track list, while the number given to the label functions
 * starts at 1. Row positions for the focus are taken from the list's size just before a row is
 * appended, so that order must stay.
 */
#include "media3/media3_track_labels.h"

#include "utils/subtitle_policy.h"

namespace {
const QString kDot = QStringLiteral(" · ");
}

QString Media3TrackLabels::codecToken(const QString& mime)
{
    const QString m = mime.toLower();
    if (m.isEmpty())
        return {};
    // The first needle found wins, so order matters: "eac3" contains "ac3", and "mpeg-l2" contains
    // "mpeg". With the longer ones first, audio/eac3 answers eac3 and audio/mpeg-L2, lowercased
    // above, answers mp2.
    static const std::pair<const char*, const char*> table[] = {
        {"eac3", "eac3"}, {"ac3", "ac3"},   {"true-hd", "truehd"}, {"truehd", "truehd"}, {"dts", "dts"},     {"mp4a", "aac"},
        {"opus", "opus"}, {"vorbis", "vorbis"}, {"flac", "flac"},  {"mpeg-l2", "mp2"},   {"mpeg", "mp3"},    {"raw", "pcm"},
    };
    for (const auto& [needle, token] : table)
        if (m.contains(QLatin1String(needle)))
            return QString::fromLatin1(token);
    return {};
}

std::optional<QString> Media3TrackLabels::channelLayout(int channels)
{
    if (channels < 6)
        return std::nullopt;
    // One channel is counted as the low-frequency one: 6 gives 5.1 and 8 gives 7.1. Smaller counts
    // get no layout text.
    return QString::number(channels - 1) + QStringLiteral(".1");
}

QString Media3TrackLabels::audio(const Media3VodAudioTrack& track, int number, const AppLocalizations& l10n)
{
    QString name = track.label.trimmed();
    if (name.isEmpty())
        name = l10n.audioTrackName(number);
    const QString tag = track.language.trimmed();
    // The tag is added unless it is "und", the code for an undetermined language, or already
    // stands in brackets in the name: "English (EN)" with the tag en stays as it is.
    if (!tag.isEmpty() && tag.compare(QLatin1String("und"), Qt::CaseInsensitive) != 0
        && !name.toLower().contains(QLatin1Char('(') + tag.toLower() + QLatin1Char(')')))
        name += QStringLiteral(" (") + tag + QLatin1Char(')');
    QStringList parts{name};
    if (const auto layout = channelLayout(track.channels))
        parts << *layout;
    const QString codec = codecToken(track.mime);
    if (!codec.isEmpty())
        parts << codec;
    return parts.join(kDot);
}

QString Media3TrackLabels::textBase(const Media3VodTextTrack& track, int number, const AppLocalizations& l10n)
{
    if (const auto own = SubtitleLanguages::endonym(SubtitleLanguages::canonical(track.language)))
        return *own;
    const QString label = track.label.trimmed();
    if (!label.isEmpty())
        return label;
    return l10n.subtitleTrackName(number);
}

QString Media3TrackLabels::text(const Media3VodTextTrack& track, int number, const AppLocalizations& l10n, int dupIndex)
{
    QString out = textBase(track, number, l10n);
    const QString label = track.label.trimmed();
    // A label that already contains the base name replaces it: "English SDH" stays whole, while
    // base "English" with label "SDH" gives "English · SDH". When the base is the label itself,
    // this also keeps it from appearing twice.
    if (!label.isEmpty())
        out = label.toLower().contains(out.toLower()) ? label : out + kDot + label;
    if (track.forced)
        out += kDot + l10n.text(L10nKey::subsForced);
    if (dupIndex >= 2)
        out += QStringLiteral(" (") + QString::number(dupIndex) + QLatin1Char(')');
    return out;
}

namespace Media3TrackDialogRules {

SubtitleSize nextSize(SubtitleSize size)
{
    switch (size) {
    case SubtitleSize::small: return SubtitleSize::medium;
    case SubtitleSize::medium: return SubtitleSize::large;
    case SubtitleSize::large: return SubtitleSize::small;
    }
    // Reached only by a value outside the enumerators.
    return SubtitleSize::medium;
}

QString styleLabel(Media3TrackRow::Kind kind, const SubtitleStyle& style, const AppLocalizations& l) {
    using K = Media3TrackRow::Kind;
    switch (kind) {
    case K::subSize: {
        const L10nKey v = style.size == SubtitleSize::small ? L10nKey::subsSizeSmall
            : style.size == SubtitleSize::large             ? L10nKey::subsSizeLarge
                                                            : L10nKey::subsSizeMedium;
        return l.text(L10nKey::subsSizeTitle) + kDot + l.text(v);
    }
    case K::subColor:
        return l.text(L10nKey::subsColorTitle) + kDot
            + l.text(style.color == SubtitleColor::yellow ? L10nKey::subsColorYellow : L10nKey::subsColorWhite);
    case K::subBox:
        return l.text(L10nKey::subsBoxTitle) + kDot + l.text(style.box ? L10nKey::subsBoxOn : L10nKey::subsBoxOff);
    default: return {};
    }
}

Media3TrackDialogPlan plan(const Media3VodTracks* tracks, const SubtitleStyle& style, const AppLocalizations& l)
{
    using K = Media3TrackRow::Kind;
    Media3TrackDialogPlan p;
    const QList<Media3VodAudioTrack> audio = tracks ? tracks->audio : QList<Media3VodAudioTrack>{};
    const QList<Media3VodTextTrack> text = tracks ? tracks->text.mid(0, kMaxTextRows) : QList<Media3VodTextTrack>{};
    p.empty = !tracks || (audio.isEmpty() && text.isEmpty());
    auto row = [](K kind, QString key, QString label) {
        Media3TrackRow r;
        r.kind = kind;
        r.key = std::move(key);
        r.label = std::move(label);
        return r;
    };
    if (p.empty) {
        p.rows << row(K::note, QStringLiteral("media3-track-empty"), l.text(L10nKey::vodNoTracks));
        p.rows << row(K::back, QStringLiteral("media3-track-back"), l.text(L10nKey::settingsBack));
        // Row 0 is the note, so the focus goes to the back row.
        p.initialFocus = 1;
        return p;
    }

    int firstAudio = -1, selectedAudio = -1;
    if (!audio.isEmpty()) {
        p.rows << row(K::header, QStringLiteral("media3-track-audio-header"), l.text(L10nKey::vodAudioHeader));
        for (int i = 0; i < audio.size(); ++i) {
            const Media3VodAudioTrack& t = audio[i];
            Media3TrackRow r = row(K::audio, QStringLiteral("media3-track-audio-%1").arg(i), Media3TrackLabels::audio(t, i + 1, l));
            r.track = i;
            r.enabled = t.supported;
            r.selected = t.selected;
            if (!t.supported)
                r.note = l.text(L10nKey::vodTrackUnsupported);
            if (firstAudio < 0)
                firstAudio = int(p.rows.size());
            // A selected but unsupported track is passed over, because its row is disabled.
            if (selectedAudio < 0 && t.selected && t.supported)
                selectedAudio = int(p.rows.size());
            p.rows << r;
        }
    }

    p.rows << row(K::header, QStringLiteral("media3-track-subtitles-header"), l.text(L10nKey::vodSubtitlesHeader));
    int offRow = -1, selectedText = -1;
    if (text.isEmpty()) {
        p.rows << row(K::note, QStringLiteral("media3-track-subs-none"), l.text(L10nKey::subsNone));
    } else {
        bool anySelected = false;
        // The full list is checked, not the shortened one: a selected track beyond kMaxTextRows
        // still keeps the off row unselected.
        for (const Media3VodTextTrack& t : tracks->text)
            anySelected = anySelected || t.selected;
        Media3TrackRow off = row(K::off, QStringLiteral("media3-track-text-off"), l.text(L10nKey::vodOff));
        off.selected = !anySelected;
        offRow = int(p.rows.size());
        p.rows << off;
        QHash<QString, int> seen;
        bool anyDrawable = false;
        for (int i = 0; i < text.size(); ++i) {
            const Media3VodTextTrack& t = text[i];
            const QString plain = Media3TrackLabels::text(t, i + 1, l);
            // A new key starts at 0, so the first use of a label counts 1 and stays plain, and its
            // repeat counts 2 and gets "(2)". The count is keyed by the label without that suffix,
            // which is why the label is built twice.
            const int dup = ++seen[plain];
            Media3TrackRow r = row(K::text, QStringLiteral("media3-track-text-%1").arg(i), Media3TrackLabels::text(t, i + 1, l, dup));
            r.track = i;
            r.selected = t.selected;
            // The image test comes first, so a track that is both bitmap and unsupported shows the
            // image note.
            if (t.bitmap) {
                r.enabled = false;
                r.note = l.text(L10nKey::subsImageNote);
            } else if (!t.supported) {
                r.enabled = false;
                r.note = l.text(L10nKey::vodTrackUnsupported);
            }
            const bool drawable = t.supported && !t.bitmap;
            anyDrawable = anyDrawable || drawable;
            if (selectedText < 0 && t.selected && drawable)
                selectedText = int(p.rows.size());
            p.rows << r;
        }
        // The style rows and the sample appear only when some listed track can be drawn.
        if (anyDrawable) {
            for (K k : {K::subSize, K::subColor, K::subBox}) {
                const char* key = k == K::subSize ? "media3-track-sub-size" : k == K::subColor ? "media3-track-sub-color" : "media3-track-sub-box";
                p.rows << row(k, QString::fromLatin1(key), styleLabel(k, style, l));
            }
            p.rows << row(K::sample, QStringLiteral("media3-track-sub-sample"), l.text(L10nKey::subsSample));
        }
    }

    // With fewer than two audio tracks there is nothing to choose among them, so the focus starts
    // in the subtitles. One audio track gives header 0, audio 1, header 2 and off 3; with no
    // subtitle selected the focus is 3. Two audio tracks with the second selected and supported
    // give 2.
    if (!text.isEmpty() && audio.size() < 2)
        p.initialFocus = selectedText >= 0 ? selectedText : offRow;
    else
        p.initialFocus = selectedAudio >= 0 ? selectedAudio : firstAudio;
    if (p.initialFocus < 0) // no audio rows: the first row that takes focus
        for (int i = 0; i < p.rows.size() && p.initialFocus < 0; ++i)
            if (p.rows[i].focusable())
                p.initialFocus = i;
    return p;
}

} // namespace Media3TrackDialogRules
