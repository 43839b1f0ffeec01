#pragma once

#include <QList>
#include <QString>

#include <optional>

// One remembered audio choice: a language and, where known, the label key of
// the variant picked.
struct AudioMemo {
    QString language;
    QString labelKey;
    bool operator==(const AudioMemo&) const = default;
};

// The engine-neutral view of one audio track.
struct CompatAudioTrack {
    QString id;
    QString lang;
    QString label;
    bool isDefault = false;
    int channels = 0;
};

enum class CompatAudioKind { keep, select };

struct CompatAudioDecision {
    CompatAudioKind kind = CompatAudioKind::keep;
    QString id;
    bool operator==(const CompatAudioDecision&) const = default;
};

// Which audio track the in-process engine should play for a remembered choice.
class CompatAudioPolicy {
public:
    static std::optional<CompatAudioTrack> predictedDefault(const QList<CompatAudioTrack>& tracks);
    static QString languageOf(const CompatAudioTrack& track);
    static std::optional<AudioMemo> memoOf(const CompatAudioTrack& track);
    static std::optional<CompatAudioTrack> bestForMemo(const QList<CompatAudioTrack>& tracks, const AudioMemo& memo);
    static CompatAudioDecision decide(const QList<CompatAudioTrack>& tracks, const std::optional<AudioMemo>& memo,
                                      const QString& pickId);
};
