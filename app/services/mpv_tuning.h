#pragma once

// The standard player's engine properties on this platform, in the order
// they are set, and its picture-quality properties.

#include <QList>
#include <QPair>
#include <QString>

namespace MpvTuning {
using PropertyList = QList<QPair<QString, QString>>;

int cacheSecs(bool uhd);
qint64 demuxerMaxBytes(bool uhd);
int readaheadSecs(bool uhd);
// Hardware decoding with copy-back, so frames come back to system memory:
// safe with every video output, the render API under Mesa and none at all.
QString hwdec();

// `hlsBitrate` is the quality's HLS variant choice ("max", "min" or bits).
PropertyList streamProperties(bool live, bool uhd, const QString& hlsBitrate);
PropertyList qualityProperties();
// Set after the stream properties: what shortens the time to the first frame.
PropertyList firstFrameProperties();
// Creation options that shorten the release of a stream (a stop, a change
// of channel, the engine's end).
PropertyList releaseOptions();
// How subtitles look: white 32 px text on a #AA000000 box near the bottom.
PropertyList subtitleOptions();
}
