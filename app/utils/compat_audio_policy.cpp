/*
 * Works out whether the engine should be told to switch audio track or left on the one it is
 * expected to start with. decide first settles that predicted track, then lets an explicit pick
 * outrank the remembered language and label. Every function depends only on its arguments, and a
 * keep result carries an empty id.
 */
#include "utils/compat_audio_policy.h"

#include "utils/audio_memory_policy.h"

#include <tuple>

std::optional<CompatAudioTrack> CompatAudioPolicy::predictedDefault(const QList<CompatAudioTrack>& tracks)
{
    if (tracks.isEmpty())
        return std::nullopt;
    for (const CompatAudioTrack& t : tracks)
        if (t.isDefault)
            return t;
    return tracks.first();
}

QString CompatAudioPolicy::languageOf(const CompatAudioTrack& track) { return AudioLanguages::of(track.label, track.lang); }

std::optional<AudioMemo> CompatAudioPolicy::memoOf(const CompatAudioTrack& track)
{
    if (AudioLanguages::isCommentary(track.label))
        return std::nullopt;
    const QString language = languageOf(track);
    if (language.isEmpty())
        return std::nullopt;
    return AudioMemo{language, AudioLanguages::labelKey(track.label)};
}

std::optional<CompatAudioTrack> CompatAudioPolicy::bestForMemo(const QList<CompatAudioTrack>& tracks, const AudioMemo& memo)
{
    if (memo.language.isEmpty())
        return std::nullopt;
    std::optional<CompatAudioTrack> best;
    // Tuples compare left to right: label match, then default flag, then channel count, so {1,0,2}
    // beats {0,1,6}. On a tie the earlier track stays.
    std::tuple<int, int, int> bestScore{-1, -1, -1};
    for (const CompatAudioTrack& t : tracks) {
        if (AudioLanguages::isCommentary(t.label) || languageOf(t) != memo.language)
            continue;
        const int keyHit = !memo.labelKey.isEmpty() && AudioLanguages::labelKey(t.label) == memo.labelKey ? 1 : 0;
        const std::tuple<int, int, int> score{keyHit, t.isDefault ? 1 : 0, t.channels};
        if (!best || score > bestScore) {
            best = t;
            bestScore = score;
        }
    }
    return best;
}

CompatAudioDecision CompatAudioPolicy::decide(const QList<CompatAudioTrack>& tracks, const std::optional<AudioMemo>& memo,
                                              const QString& pickId)
{
    const CompatAudioDecision keep;
    if (tracks.size() < 2)
        return keep;
    const CompatAudioTrack predicted = *predictedDefault(tracks);
    if (!pickId.isEmpty()) {
        // An id that matches no track falls through to the remembered choice.
        for (const CompatAudioTrack& t : tracks)
            if (t.id == pickId)
                return t.id == predicted.id ? keep : CompatAudioDecision{CompatAudioKind::select, t.id};
    }
    if (!memo || memo->language.isEmpty())
        return keep;
    const auto best = bestForMemo(tracks, *memo);
    if (!best || best->id == predicted.id)
        return keep;
    // The predicted track already has the remembered language, so only an exact label match
    // justifies a switch; more channels alone do not.
    if (!AudioLanguages::isCommentary(predicted.label) && languageOf(predicted) == memo->language) {
        if (memo->labelKey.isEmpty() || AudioLanguages::labelKey(best->label) != memo->labelKey)
            return keep;
    }
    return {CompatAudioKind::select, best->id};
}
