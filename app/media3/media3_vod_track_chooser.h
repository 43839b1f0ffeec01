#pragma once

// The seam between the native VOD controller and the automatic audio and
// subtitle choice: the controller decides when to ask (once per open, on a
// track set) and carries the answer out; a `Media3VodTrackChooser` answers
// which track. `media3DefaultTrackChooser` is what the app uses.

#include "media3/media3_vod_events.h"
#include "utils/compat_audio_policy.h"

#include <QString>

#include <memory>
#include <optional>

// The viewer's own audio choice in this title.
struct Media3VodAudioPick {
    QString id;
    QString language; // empty for commentary tracks
    QString labelKey;
    bool operator==(const Media3VodAudioPick&) const = default;
};

// The viewer's own subtitle choice in this title ("off" turns them off).
struct Media3VodSubtitlePick {
    bool off = false;
    QString id;
    QString language; // canonical code
    bool operator==(const Media3VodSubtitlePick&) const = default;
};

struct Media3VodSubtitleChoice {
    enum class Kind { keep, disable, select };
    Kind kind = Kind::keep;
    std::optional<Media3VodTextTrack> track; // for select
};

class Media3VodTrackChooser {
public:
    virtual ~Media3VodTrackChooser() = default;
    // The audio track to select, or none to keep the selection.
    virtual std::optional<Media3VodAudioTrack> audioAfterTracks(const Media3VodTracks& tracks, const std::optional<AudioMemo>& memo,
                                                                const std::optional<Media3VodAudioPick>& pick) = 0;
    virtual Media3VodSubtitleChoice subtitleAfterTracks(const Media3VodTracks& tracks, bool autoEnable,
                                                        const std::optional<Media3VodSubtitlePick>& pick,
                                                        const QString& rememberedLanguage) = 0;
    // Whether selecting `picked` changes what `tracks` (may be null) has selected.
    virtual bool pickChangesSelection(const Media3VodTracks* tracks, const Media3VodAudioTrack& picked) = 0;
};

// The app's chooser. Until the automatic choice policies are in place it
// keeps the engine's own selection; a pick changes the selection when the
// picked track is not the selected one.
std::shared_ptr<Media3VodTrackChooser> media3DefaultTrackChooser();
