/*
 * Pairs a static describe() with a note() that passes its result to the sink and stores it. last()
 * stays empty until note() has seen a map with a positive size.
 */
#pragma once

// Describes libmpv's "video-params" for diagnostics, and remembers the last
// description it noted.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class VideoParamsDiag {
public:
    using Description = QList<QPair<QString, QString>>; // ordered
    using Sink = std::function<void(const Description&)>;

    explicit VideoParamsDiag(QString source, Sink sink = {});

    static std::optional<Description> describe(const QVariantMap& params, const QString& rung, const QString& source);
    void note(const QVariantMap& params, const QString& rung);
    std::optional<QString> last() const { return _last; }

private:
    QString _source;
    Sink _sink;
    // Holds values without their names, so describe()'s order gives them meaning.
    std::optional<QString> _last;
};
