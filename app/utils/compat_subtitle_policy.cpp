/*
 * Chooses between leaving subtitles alone, turning them off and selecting a track. The off switch
 * beats a picked id, which beats the remembered language; a pick that matches no track falls
 * through to the language.
 */
#include "utils/compat_subtitle_policy.h"

#include "utils/subtitle_policy.h"

QString CompatSubtitlePolicy::languageOf(const QString& tag) { return SubtitleLanguages::canonical(tag); }

CompatSubDecision CompatSubtitlePolicy::decide(const QList<CompatSubTrack>& tracks, bool turnedOff, const QString& pickId,
                                               const QString& rememberedLanguage)
{
    if (tracks.isEmpty())
        return {};
    if (turnedOff)
        return {CompatSubKind::off, {}};
    if (!pickId.isEmpty())
        for (const CompatSubTrack& t : tracks)
            if (t.id == pickId)
                return {CompatSubKind::select, t.id};
    if (rememberedLanguage.isEmpty())
        return {};
    static const QStringList bitmap{"hdmv_pgs_subtitle", "pgssub", "dvd_subtitle", "dvdsub",
                                    "dvb_subtitle",      "dvbsub", "xsub",         "dvb_teletext"};
    const CompatSubTrack* best = nullptr;
    bool unknownSeen = false;
    for (const CompatSubTrack& t : tracks) {
        if (t.image || bitmap.contains(t.codec.trimmed().toLower()) || t.title.toLower().contains(u"forced"))
            continue;
        const QString code = SubtitleLanguages::canonical(t.lang);
        if (code.isEmpty()) {
            unknownSeen = true;
        } else if (code == rememberedLanguage) {
            // The first match holds unless a later one is flagged default and it is not.
            if (!best || (t.isDefault && !best->isDefault))
                best = &t;
        }
    }
    if (best)
        return {CompatSubKind::select, best->id};
    // A usable track of unknown language may be the wanted one, so nothing is changed; otherwise
    // no usable track can match and subtitles go off.
    return unknownSeen ? CompatSubDecision{} : CompatSubDecision{CompatSubKind::off, {}};
}
