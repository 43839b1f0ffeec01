/*
 * Decides which audio and subtitle track to play from the engine's track list, and what the
 * subtitle key does next. Nothing here keeps state: the functions read their arguments and answer
 * a value. Both afterTracks functions try the user's pick of this playback first, by id and then
 * by language, and turn to the remembered choice when no usable track matches. The subtitle rules
 * pass over tracks that are not drawable when they look for one to switch to.
 */
#include "media3/media3_track_choice.h"

#include "utils/audio_memory_policy.h"
#include "utils/subtitle_policy.h"

#include <tuple>

namespace {

// The language tag wins; the label is consulted only when the tag yields nothing.
QString audioLanguageOf(const Media3VodAudioTrack& t)
{
    const QString tagged = AudioLanguages::fromTag(t.language);
    return tagged.isEmpty() ? AudioLanguages::fromLabel(t.label) : tagged;
}

const Media3VodTextTrack* selectedTextOf(const Media3VodTracks& tracks)
{
    for (const Media3VodTextTrack& t : tracks.text)
        if (t.selected)
            return &t;
    return nullptr;
}

} // namespace

namespace AudioAutoPolicy {

std::optional<Media3VodAudioTrack> bestForMemo(const QList<Media3VodAudioTrack>& tracks, const AudioMemo& memo)
{
    if (memo.language.isEmpty())
        return std::nullopt;
    const Media3VodAudioTrack* best = nullptr;
    std::tuple<int, int, int> bestScore{};
    for (const Media3VodAudioTrack& t : tracks) {
        if (!t.supported || AudioLanguages::isCommentary(t.label) || audioLanguageOf(t) != memo.language)
            continue;
        // An empty memo key never counts as a match, even against a track whose own key is empty.
        const int labelMatch = !memo.labelKey.isEmpty() && AudioLanguages::labelKey(t.label) == memo.labelKey ? 1 : 0;
        // Tuples compare left to right, so a label match outweighs the default flag, which
        // outweighs the channels: a default stereo track {0, 1, 2} beats a six-channel one {0, 0,
        // 6}.
        const std::tuple<int, int, int> score{labelMatch, t.isDefault ? 1 : 0, t.channels};
        if (!best || score > bestScore) {
            best = &t;
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

AudioDecision afterTracks(const Media3VodTracks& tracks, const std::optional<AudioMemo>& memo,
                          const std::optional<AudioPick>& pick)
{
    const QList<Media3VodAudioTrack>& audio = tracks.audio;
    if (audio.size() < 2)
        return AudioKeep{};
    if (pick) {
        std::optional<Media3VodAudioTrack> candidate;
        if (!pick->id.isEmpty()) {
            for (const Media3VodAudioTrack& t : audio)
                if (t.id == pick->id && t.supported) {
                    candidate = t;
                    break;
                }
        }
        // When the id is not found or its track is unsupported, the pick works like a memo. A
        // commentary pick has no language, so it falls through to the remembered memo below.
        if (!candidate && !pick->language.isEmpty())
            candidate = bestForMemo(audio, AudioMemo{pick->language, pick->labelKey});
        if (candidate) {
            if (candidate->selected)
                return AudioKeep{};
            return AudioSelect{*candidate};
        }
    }
    if (memo && !memo->language.isEmpty()) {
        const std::optional<Media3VodAudioTrack> best = bestForMemo(audio, *memo);
        if (!best || best->selected)
            return AudioKeep{};
        const Media3VodAudioTrack* current = tracks.selectedAudio();
        // The current track stays when it already has the memo's language and the best one does
        // not carry the remembered label. Without a label key, an English stereo track is kept
        // even if an English six-channel one scores higher; with a key, only a best track with
        // that very label displaces it.
        const bool currentFits = current && current->supported && !AudioLanguages::isCommentary(current->label)
            && AudioLanguages::of(current->label, current->language) == memo->language
            && (memo->labelKey.isEmpty() || AudioLanguages::labelKey(best->label) != memo->labelKey);
        if (currentFits)
            return AudioKeep{};
        return AudioSelect{*best};
    }
    return AudioKeep{};
}

bool pickChangesSelection(const Media3VodTracks* tracks, const Media3VodAudioTrack& picked)
{
    const Media3VodAudioTrack* found = nullptr;
    if (tracks) {
        for (const Media3VodAudioTrack& t : tracks->audio) {
            const bool same = picked.id.isEmpty() ? (t.group == picked.group && t.index == picked.index) : t.id == picked.id;
            if (same) {
                found = &t;
                break;
            }
        }
    }
    // A track that is not in the list, or a null list, is judged by the selected flag in `picked`
    // itself.
    return !(found ? found->selected : picked.selected);
}

} // namespace AudioAutoPolicy

namespace SubtitleAutoPolicy {

bool drawable(const Media3VodTextTrack& t) { return t.supported && !t.bitmap; }

std::optional<Media3VodTextTrack> bestForLanguage(const QList<Media3VodTextTrack>& tracks, const QString& language)
{
    if (language.isEmpty())
        return std::nullopt;
    const Media3VodTextTrack* first = nullptr;
    for (const Media3VodTextTrack& t : tracks) {
        if (!drawable(t) || t.forced || SubtitleLanguages::canonical(t.language) != language)
            continue;
        if (t.isDefault)
            return t;
        if (!first)
            first = &t;
    }
    if (!first)
        return std::nullopt;
    return *first;
}

std::optional<Media3VodTextTrack> bestTextTrack(const QList<Media3VodTextTrack>& tracks, const QString& language)
{
    const Media3VodTextTrack* best = nullptr;
    int bestScore = -1;
    for (const Media3VodTextTrack& t : tracks) {
        if (!drawable(t))
            continue;
        // The weights 4, 2 and 1 let language outrank the other two together: a forced track in
        // the wanted language scores 4, a default unforced one in another language 3. Because
        // bestScore starts at -1, a track that scores 0 can still win when nothing better exists.
        int score = 0;
        if (!language.isEmpty() && SubtitleLanguages::canonical(t.language) == language)
            score += 4;
        if (t.isDefault)
            score += 2;
        if (!t.forced)
            score += 1;
        if (score > bestScore) {
            best = &t;
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

SubtitleDecision afterTracks(const Media3VodTracks& tracks, bool autoEnable, const std::optional<SubtitlePick>& pick,
                             const QString& remembered)
{
    const QList<Media3VodTextTrack>& text = tracks.text;
    if (text.isEmpty())
        return SubtitleKeep{};
    const Media3VodTextTrack* current = selectedTextOf(tracks);
    if (pick && pick->off)
        return current ? SubtitleDecision{SubtitleDisable{}} : SubtitleDecision{SubtitleKeep{}};
    if (pick) {
        const Media3VodTextTrack* candidate = nullptr;
        if (!pick->id.isEmpty()) {
            for (const Media3VodTextTrack& t : text)
                if (t.id == pick->id && drawable(t)) {
                    candidate = &t;
                    break;
                }
        }
        // An unforced track in the picked language ends the search; the first forced one serves
        // only when there is none.
        if (!candidate && !pick->language.isEmpty()) {
            const Media3VodTextTrack* firstForced = nullptr;
            for (const Media3VodTextTrack& t : text) {
                if (!drawable(t) || SubtitleLanguages::canonical(t.language) != pick->language)
                    continue;
                if (!t.forced) {
                    candidate = &t;
                    break;
                }
                if (!firstForced)
                    firstForced = &t;
            }
            if (!candidate)
                candidate = firstForced;
        }
        if (candidate) {
            if (candidate->selected)
                return SubtitleKeep{};
            return SubtitleSelect{*candidate};
        }
    }
    // A selected track that cannot be drawn is replaced even without `autoEnable`, and switched
    // off when there is no drawable one.
    if (current && !drawable(*current)) {
        if (const auto best = bestTextTrack(text, remembered))
            return SubtitleSelect{*best};
        return SubtitleDisable{};
    }
    // Any pick, even one that matched nothing, blocks switching on automatically.
    if (autoEnable && !pick && !remembered.isEmpty() && !current) {
        if (const auto best = bestForLanguage(text, remembered))
            return SubtitleSelect{*best};
    }
    // A playing track in another language than the remembered one is switched off, not swapped.
    if (!remembered.isEmpty() && current && SubtitleLanguages::canonical(current->language) != remembered)
        return SubtitleDisable{};
    return SubtitleKeep{};
}

} // namespace SubtitleAutoPolicy

namespace SubtitleToggle {

SubtitleToggleAnswer next(const Media3VodTracks& tracks, const QString& remembered)
{
    if (tracks.text.isEmpty())
        return {SubtitleToggleKind::none, std::nullopt};
    // A selected image track counts too, so the key can switch it off.
    if (selectedTextOf(tracks))
        return {SubtitleToggleKind::off, std::nullopt};
    if (auto best = SubtitleAutoPolicy::bestTextTrack(tracks.text, remembered))
        return {SubtitleToggleKind::on, std::move(best)};
    if (tracks.hasBitmapText())
        return {SubtitleToggleKind::imageOnly, std::nullopt};
    return {SubtitleToggleKind::none, std::nullopt};
}

} // namespace SubtitleToggle
