#include "media3/media3_vod_track_chooser.h"

namespace {

class KeepSelection final : public Media3VodTrackChooser {
public:
    std::optional<Media3VodAudioTrack> audioAfterTracks(const Media3VodTracks&, const std::optional<AudioMemo>&,
                                                        const std::optional<Media3VodAudioPick>&) override
    {
        return std::nullopt;
    }
    Media3VodSubtitleChoice subtitleAfterTracks(const Media3VodTracks&, bool, const std::optional<Media3VodSubtitlePick>&,
                                                const QString&) override
    {
        return {};
    }
    bool pickChangesSelection(const Media3VodTracks* tracks, const Media3VodAudioTrack& picked) override
    {
        if (tracks) {
            for (const auto& a : tracks->audio) {
                const bool same = picked.id.isEmpty() ? (a.group == picked.group && a.index == picked.index) : a.id == picked.id;
                if (same)
                    return !a.selected;
            }
        }
        return !picked.selected;
    }
};

} // namespace

std::shared_ptr<Media3VodTrackChooser> media3DefaultTrackChooser()
{
    return std::make_shared<KeepSelection>();
}
