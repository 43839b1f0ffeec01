#include "media3/media3_vod_track_chooser.h"

namespace {

class PolicyChooser final : public Media3VodTrackChooser {
public:
    AudioDecision audioAfterTracks(const Media3VodTracks& tracks, const std::optional<AudioMemo>& memo,
                                   const std::optional<AudioPick>& pick) override
    {
        return AudioAutoPolicy::afterTracks(tracks, memo, pick);
    }
    SubtitleDecision subtitleAfterTracks(const Media3VodTracks& tracks, bool autoEnable, const std::optional<SubtitlePick>& pick,
                                         const QString& rememberedLanguage) override
    {
        return SubtitleAutoPolicy::afterTracks(tracks, autoEnable, pick, rememberedLanguage);
    }
    bool pickChangesSelection(const Media3VodTracks* tracks, const Media3VodAudioTrack& picked) override
    {
        return AudioAutoPolicy::pickChangesSelection(tracks, picked);
    }
};

} // namespace

std::shared_ptr<Media3VodTrackChooser> media3DefaultTrackChooser()
{
    return std::make_shared<PolicyChooser>();
}
