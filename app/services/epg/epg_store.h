#pragma once

#include "models/epg_entry.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// A guide store image that does not read back. The message is one of the
// fixed texts of the reader's checks.
class EpgFormatError : public std::runtime_error {
public:
    explicit EpgFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Where the sections of a guide store lie, from its seven counts. The writer
// (the XMLTV scanner) and the reader both place everything through it.
struct EkvLayout {
    static constexpr qint64 kHeaderLen = 96;
    static constexpr qint64 kTrailerLen = 16;

    qint64 C = 0, P = 0, A = 0, N = 0, S = 0, T = 0, D = 0;
    qint64 aliasToOff = 0;
    qint64 nameToOff = 0;
    qint64 firstProgOff = 0;
    qint64 startOff = 0;
    qint64 stopOff = 0;
    qint64 titleOffOff = 0;
    qint64 descOffOff = 0;
    qint64 titlesOff = 0;
    qint64 descsOff = 0;
    qint64 bodyLen = 0;
    qint64 totalLen = 0;

    // All arithmetic in 64 bits; no validation of its own.
    static EkvLayout compute(qint64 C, qint64 P, qint64 A, qint64 N, qint64 S, qint64 T, qint64 D);

    // Magic, version, the five s64 values and the counts (low 32 bits).
    void writeHeader(QByteArray& image, qint64 scanMs, qint64 latestStopMs, qint64 earliestStartMs, qint64 wireBytes,
                     qint64 xmlBytes) const;
    // Writes the two trailer sums over the first bodyLen bytes.
    void seal(QByteArray& image) const;
    static bool verify(const QByteArray& image, qint64 bodyLen);
    // (word sum, sum of sums) over the first length / 8 little-endian words.
    static std::pair<quint64, quint64> _sums(const char* image, qint64 length);
};

// The channel key shared by the scanner and the reader: lower case, country
// prefix and quality words dropped, only a-z and 0-9 kept.
QString normKey(const QString& text);
// False for an absent or empty id and for the made-up "m3u_"/"tmp_" ids.
bool isRealTvgId(const QString& id);

// The decoded, read-only guide store of one provider. Copies share the
// image and the schedule memo; after decoding (in a worker) a store is used
// from one thread only.
class EpgStore {
public:
    EpgStore() = default; // the empty store
    static const EpgStore& empty();

    // Throws EpgFormatError.
    static EpgStore decode(const QByteArray& image);

    bool hasData() const { return bool(_d); }
    // The stored channel of a playlist channel, or -1.
    int resolve(const QString& name, const QString& tvgId = QString()) const;
    // The channel's programmes in start order; the same list object on every
    // call for the life of the store. Empty for an unknown index.
    const EpgSchedule& scheduleOf(int index) const;

    qint64 scannedAtMs = 0;
    qint64 earliestStartMs = 0;
    qint64 latestStopMs = 0;
    qint64 wireBytes = 0;
    qint64 xmlBytes = 0;
    QString source;
    int channelCount = 0;
    int programmeCount = 0;

    struct Data;

private:
    static EpgStore decodeChecked(const QByteArray& image);
    std::shared_ptr<Data> _d;
};
