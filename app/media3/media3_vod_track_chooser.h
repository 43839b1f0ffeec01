#pragma once

// The seam between the native VOD controller and the automatic audio and
// subtitle choice: the controller decides when to ask (once per open, on a
// track set) and carries the answer out; a `Media3VodTrackChooser` answers.
// The app's chooser is `AudioAutoPolicy` and `SubtitleAutoPolicy`.

#include "media3/media3_track_choice.h"

#include <memory>
#include <optional>

class Media3VodTrackChooser {
public:
    virtual ~Media3VodTrackChooser() = default;
    virtual AudioDecision audioAfterTracks(const Media3VodTracks& tracks, const std::optional<AudioMemo>& memo,
                                           const std::optional<AudioPick>& pick) = 0;
    virtual SubtitleDecision subtitleAfterTracks(const Media3VodTracks& tracks, bool autoEnable, const std::optional<SubtitlePick>& pick,
                                                 const QString& rememberedLanguage) = 0;
    // Whether selecting `picked` changes what `tracks` (may be null) has selected.
    virtual bool pickChangesSelection(const Media3VodTracks* tracks, const Media3VodAudioTrack& picked) = 0;
};

// The chooser over the app's automatic choice policies.
std::shared_ptr<Media3VodTrackChooser> media3DefaultTrackChooser();
