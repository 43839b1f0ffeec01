#pragma once

#include <QList>
#include <QString>

// The engine-neutral view of one subtitle track.
struct CompatSubTrack {
    QString id;
    QString lang;
    QString title;
    bool isDefault = false;
    bool image = false;
    QString codec;
};

enum class CompatSubKind { keep, off, select };

struct CompatSubDecision {
    CompatSubKind kind = CompatSubKind::keep;
    QString id;
    bool operator==(const CompatSubDecision&) const = default;
};

// Which subtitle track the in-process engine should show.
class CompatSubtitlePolicy {
public:
    static QString languageOf(const QString& tag);
    static CompatSubDecision decide(const QList<CompatSubTrack>& tracks, bool turnedOff, const QString& pickId,
                                    const QString& rememberedLanguage);
};
