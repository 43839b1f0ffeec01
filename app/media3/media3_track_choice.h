#pragma once

// Which audio and subtitle track a native VOD session should play once the
// engine has reported its tracks, and what the subtitle key does. Pure
// rules: they answer a decision, the caller selects and remembers.

#include "media3/media3_vod_events.h"
#include "utils/compat_audio_policy.h" // AudioMemo

#include <QString>

#include <optional>
#include <variant>

struct AudioKeep {
    bool operator==(const AudioKeep&) const = default;
};
struct AudioSelect {
    Media3VodAudioTrack track;
    bool operator==(const AudioSelect&) const = default;
};
using AudioDecision = std::variant<AudioKeep, AudioSelect>;

// The user's audio choice in the current playback.
struct AudioPick {
    QString id;
    QString language; // 2-3 letters; empty for a commentary track
    QString labelKey; // 8 hex characters or empty
    bool operator==(const AudioPick&) const = default;
};

struct SubtitleKeep {
    bool operator==(const SubtitleKeep&) const = default;
};
struct SubtitleDisable {
    bool operator==(const SubtitleDisable&) const = default;
};
struct SubtitleSelect {
    Media3VodTextTrack track;
    bool operator==(const SubtitleSelect&) const = default;
};
using SubtitleDecision = std::variant<SubtitleKeep, SubtitleSelect, SubtitleDisable>;

// The user's subtitle choice in the current playback; `offPick()` is the
// choice to have none.
struct SubtitlePick {
    bool off = false;
    QString id;
    QString language; // canonical code
    static SubtitlePick offPick() { return {true, {}, {}}; }
    bool operator==(const SubtitlePick&) const = default;
};

enum class SubtitleToggleKind { on, off, none, imageOnly };

struct SubtitleToggleAnswer {
    SubtitleToggleKind kind = SubtitleToggleKind::none;
    std::optional<Media3VodTextTrack> track; // only with `on`
    bool operator==(const SubtitleToggleAnswer&) const = default;
};

namespace AudioAutoPolicy {
AudioDecision afterTracks(const Media3VodTracks& tracks, const std::optional<AudioMemo>& memo,
                          const std::optional<AudioPick>& pick);
// The supported, non-commentary track in the memo's language that matches
// its label key best, then is marked default, then has the most channels;
// the earlier of equals.
std::optional<Media3VodAudioTrack> bestForMemo(const QList<Media3VodAudioTrack>& tracks, const AudioMemo& memo);
// Whether picking `picked` moves the selection (found again in `tracks` by
// id, or by group and index when it has no id).
bool pickChangesSelection(const Media3VodTracks* tracks, const Media3VodAudioTrack& picked);
}

namespace SubtitleAutoPolicy {
// `autoEnable`: subtitles may be switched on by themselves; `remembered`:
// the remembered subtitle language, empty when none.
SubtitleDecision afterTracks(const Media3VodTracks& tracks, bool autoEnable, const std::optional<SubtitlePick>& pick,
                             const QString& remembered);
std::optional<Media3VodTextTrack> bestForLanguage(const QList<Media3VodTextTrack>& tracks, const QString& language);
std::optional<Media3VodTextTrack> bestTextTrack(const QList<Media3VodTextTrack>& tracks, const QString& language);
// A drawable track: supported and text-based.
bool drawable(const Media3VodTextTrack& track);
}

namespace SubtitleToggle {
SubtitleToggleAnswer next(const Media3VodTracks& tracks, const QString& remembered);
}
