#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVector>

#include <functional>

// M3U / M3U8 playlist parsing.
//
// The parser reads the playlist as UTF-8 bytes (with or without a BOM, with
// LF, CRLF or CR line ends), in one pass, and keeps the fields of every
// entry in one byte arena, so a playlist of a million entries costs about
// its own size in memory. Fields are decoded to text on demand; malformed
// UTF-8 in a field is replaced by U+FFFD when it is stored.

// The fields of one entry, in arena order.
enum class M3uField : int {
    Name = 0,   // the title after the attributes' comma, else the text after the
                // last attribute (trimmed), else "tvg-name"
    Url,        // the stream URL (trimmed)
    TvgId,
    TvgName,
    Logo,       // "tvg-logo"
    Group,      // "group-title", else the "#EXTGRP:" value
    TvgProgram,
    Count
};

struct M3uRecord {
    // Offsets and lengths of each field in the arena.
    quint32 offset[int(M3uField::Count)] = {};
    quint32 length[int(M3uField::Count)] = {};
    qint32 tvgChno = -1;     // "tvg-chno" when it is a non-negative integer
    qint16 catchupDays = 0;  // "catchup-days", "tvg-rec" or "timeshift" (0..365)
    bool radioMark = false;  // a "radio" attribute that says true/1/yes
    bool hadExtinf = true;   // false for a bare URL line
};

struct M3uPlaylist {
    QByteArray arena;
    QVector<M3uRecord> records;
    bool hadHeader = false;     // a "#EXTM3U" line was seen
    QString epgUrl;             // the first guide URL of the header, if any
    int skippedWithoutUrl = 0;  // "#EXTINF" lines with no URL after them
    int skippedInvalidUrl = 0;  // URLs that are not network stream URLs
    int overlongLines = 0;      // lines cut to the line cap

    int size() const { return records.size(); }
    QByteArrayView bytes(int i, M3uField f) const;
    QString text(int i, M3uField f) const;
};

// Longest line the parser keeps; longer lines are cut (and counted).
inline constexpr int kM3uLineCap = 64 * 1024;

// Incremental parser: feed chunks in order, then finish.
class M3uParser {
public:
    M3uParser();
    void feed(QByteArrayView chunk);
    M3uPlaylist finish();

private:
    void line(QByteArrayView l);
    void extinf(QByteArrayView l);
    void header(QByteArrayView l);
    void urlLine(QByteArrayView l);
    void store(QByteArrayView v, M3uField f, M3uRecord& r);
    void carry(QByteArrayView piece); // appends to _carry up to the line cap

    M3uPlaylist _out;
    QByteArray _carry;     // a line split across chunks
    bool _carryCut = false;
    int _bomMatched = 0;   // bytes of a leading byte order mark seen; -1 once past it
    bool _pending = false; // an "#EXTINF" waits for its URL
    bool _lastWasCr = false;
    M3uRecord _rec;
    qsizetype _mark = 0;   // arena size before the pending entry's fields
    qsizetype _used = 0;   // bytes of the arena in use (its size is capacity)
    void append(const char* data, qsizetype n);
    void cutBack(qsizetype to) { _used = to; }
    QByteArray _extgrp;
};

// Parses a whole playlist held in memory.
M3uPlaylist parseM3u(QByteArrayView data);
// Parses a playlist file, reading it in chunks. `ok` is false when the file
// cannot be read.
M3uPlaylist parseM3uFile(const QString& path, bool* ok = nullptr);

// True for a network stream URL the player can open: trimmed, starts with
// "http://", "https://", "rtmp://" or "rtsp://" (any case), holds no space
// and is longer than 11 characters.
bool isNetworkStreamUrl(QByteArrayView url);
