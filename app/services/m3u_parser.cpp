/*
 * Turns playlist bytes, arriving in chunks of any size, into records that point into one shared
 * byte arena. feed() cuts the input into lines and carries an unfinished one over to the next
 * chunk; line() then passes it to header(), extinf() or urlLine(). An #EXTINF line writes its
 * fields to the arena at once but stays pending until a valid URL commits the record; otherwise
 * the arena is cut back to the mark taken before those fields. finish() handles a last line
 * without a line end, drops a pending entry and hands the playlist over, so it must come after the
 * last feed().
 */
#include "services/m3u_parser.h"

#include <QFile>

#include <cstring>

namespace {

const char kBom[] = "\xEF\xBB\xBF";

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype a = 0, b = v.size();
    while (a < b && (isSpace(v[a]) || v[a] == '\r' || v[a] == '\n'))
        ++a;
    while (b > a && (isSpace(v[b - 1]) || v[b - 1] == '\r' || v[b - 1] == '\n'))
        --b;
    return v.sliced(a, b - a);
}

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Only `v` is lowered, so `prefix` must be given in lower case.
bool startsWithNoCase(QByteArrayView v, const char* prefix)
{
    const qsizetype n = qsizetype(std::strlen(prefix));
    if (v.size() < n)
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (lower(v[i]) != prefix[i])
            return false;
    return true;
}

bool equalsNoCase(QByteArrayView v, const char* word)
{
    return v.size() == qsizetype(std::strlen(word)) && startsWithNoCase(v, word);
}

// Strict UTF-8 check (no overlongs, no surrogates, at most U+10FFFF).
bool isValidUtf8(QByteArrayView v)
{
    const uchar* p = reinterpret_cast<const uchar*>(v.data());
    const uchar* e = p + v.size();
    while (p < e) {
        // Skip ASCII eight bytes at a time.
        while (e - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= e)
            break;
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n;
        uint cp;
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        // A sequence cut off by the end of the field is malformed too.
        if (e - p < n + 1)
            return false;
        for (int k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        // The lower bounds reject characters written with more bytes than they need: C0 80 decodes
        // to 0, which is below 0x80 for a two-byte form.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

// A non-negative integer, or -1.
qint64 parseCount(QByteArrayView v)
{
    v = trimmed(v);
    // Nine digits give at most 999999999, which fits the qint32 that extinf() casts the result to.
    if (v.isEmpty() || v.size() > 9)
        return -1;
    qint64 n = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

inline bool isKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Whether an attribute with a quoted value (key="..." or key='...') starts
// at `i`, after any spaces.
bool quotedAttributeAt(QByteArrayView l, qsizetype i)
{
    const qsizetype n = l.size();
    while (i < n && isSpace(l[i]))
        ++i;
    const qsizetype keyStart = i;
    while (i < n && isKeyChar(l[i]))
        ++i;
    // At least one key character and an opening quote straight after '=' are required, so in
    // ",News 24" the comma still ends the attributes.
    return i > keyStart && i + 1 < n && l[i] == '=' && (l[i + 1] == '"' || l[i + 1] == '\'');
}

// Where the title of an attribute line starts.
struct TitleAt {
    qsizetype afterComma = -1;     // just after the comma that ends the attributes
    qsizetype afterLastValue = -1; // just after the last attribute's value
};

// Walks the attributes of an "#EXTINF" or "#EXTM3U" line, calling `fn(key,
// value)` for each. The attributes end at the first comma outside quotes,
// unless quoted attributes go on after it: some writers put the comma
// straight after the duration: #EXTINF:-1, tvg-logo="..." ...,Name
template <typename Fn>
TitleAt walkAttributes(QByteArrayView l, qsizetype i, Fn&& fn)
{
    TitleAt at;
    const qsizetype n = l.size();
    while (i < n) {
        while (i < n && isSpace(l[i]))
            ++i;
        if (i >= n)
            break;
        if (l[i] == ',') {
            if (quotedAttributeAt(l, i + 1)) {
                ++i;
                continue;
            }
            at.afterComma = i + 1;
            return at;
        }
        const qsizetype keyStart = i;
        while (i < n && l[i] != '=' && l[i] != ',' && !isSpace(l[i]))
            ++i;
        const QByteArrayView key = l.sliced(keyStart, i - keyStart);
        if (i >= n)
            break;
        if (l[i] != '=') {
            // a bare word (the duration, or a stray token)
            continue;
        }
        ++i; // '='
        QByteArrayView value;
        if (i < n && (l[i] == '"' || l[i] == '\'')) {
            const char quote = l[i++];
            const qsizetype vs = i;
            const void* close = std::memchr(l.data() + i, quote, size_t(n - i));
            // Without a closing quote the value runs to the end of the line, and no title position
            // after a comma is found.
            i = close ? static_cast<const char*>(close) - l.data() : n;
            value = l.sliced(vs, i - vs);
            if (i < n)
                ++i; // closing quote
        } else {
            const qsizetype vs = i;
            while (i < n && l[i] != ',' && !isSpace(l[i]))
                ++i;
            value = l.sliced(vs, i - vs);
        }
        fn(key, value);
        at.afterLastValue = i;
    }
    return at;
}

} // namespace

// The view points into the arena, so it holds only while the arena is neither changed nor
// destroyed; text() returns a copy of its own. `i` must be a valid record index.
QByteArrayView M3uPlaylist::bytes(int i, M3uField f) const
{
    const M3uRecord& r = records.at(i);
    return QByteArrayView(arena.constData() + r.offset[int(f)], r.length[int(f)]);
}

QString M3uPlaylist::text(int i, M3uField f) const
{
    const QByteArrayView b = bytes(i, f);
    return QString::fromUtf8(b.data(), b.size());
}

M3uParser::M3uParser() { _out.records.reserve(1024); }

// The arena's size serves as capacity and _used marks the real end. Growth at least doubles it:
// with 4000 of 4096 bytes used, adding 200 gives 8192. `data` must not point into the arena,
// because the resize can move it before the copy.
void M3uParser::append(const char* data, qsizetype n)
{
    if (_used + n > _out.arena.size())
        _out.arena.resize(qMax<qsizetype>(qMax<qsizetype>(4096, _out.arena.size() * 2), _used + n));
    std::memcpy(_out.arena.data() + _used, data, size_t(n));
    _used += n;
}

void M3uParser::store(QByteArrayView v, M3uField f, M3uRecord& r)
{
    v = trimmed(v);
    // The offset has to be taken before append() moves _used on.
    r.offset[int(f)] = quint32(_used);
    if (!isValidUtf8(v)) {
        // Keep the arena valid UTF-8: malformed sequences become U+FFFD.
        const QByteArray clean = QString::fromUtf8(v.data(), v.size()).toUtf8();
        // The length comes from the repaired bytes, which can be longer than the input: one bad
        // byte becomes the three bytes of U+FFFD.
        r.length[int(f)] = quint32(clean.size());
        append(clean.constData(), clean.size());
        return;
    }
    r.length[int(f)] = quint32(v.size());
    append(v.data(), v.size());
}

void M3uParser::carry(QByteArrayView piece)
{
    // A line of exactly the cap does not count as cut; the flag is set by the first byte that
    // finds no room. Later pieces of the same line are then dropped while the flag stays set until
    // the line ends.
    const qsizetype room = kM3uLineCap - _carry.size();
    if (piece.size() > room) {
        if (room > 0)
            _carry.append(piece.data(), room);
        _carryCut = true;
    } else {
        _carry.append(piece.data(), piece.size());
    }
}

void M3uParser::feed(QByteArrayView chunk)
{
    qsizetype i = 0;
    const qsizetype n = chunk.size();
    // A byte order mark is dropped, also when it arrives split over chunks;
    // bytes that only began like one are kept as text.
    while (_bomMatched >= 0 && i < n) {
        // The bytes matched so far equal the start of kBom, so they can be put back from there
        // even if their chunk is gone. The byte that differs is not consumed and is read below as
        // text.
        if (chunk[i] != kBom[_bomMatched]) {
            carry(QByteArrayView(kBom, _bomMatched));
            _bomMatched = -1;
            break;
        }
        ++i;
        if (++_bomMatched == 3)
            _bomMatched = -1;
    }
    if (_lastWasCr && i < n && chunk[i] == '\n')
        ++i; // the LF of a CRLF split across chunks
    _lastWasCr = false;
    while (i < n) {
        qsizetype j = i;
        const char* p = chunk.data();
        // Find the next line end.
        const void* lf = std::memchr(p + i, '\n', size_t(n - i));
        qsizetype end = lf ? static_cast<const char*>(lf) - p : n;
        // A CR ends the line too; look for it only up to the LF.
        if (const void* cr = std::memchr(p + i, '\r', size_t(end - i)))
            end = static_cast<const char*>(cr) - p;
        j = end;
        const QByteArrayView piece = chunk.sliced(i, j - i);
        if (j >= n) {
            // No line end in this chunk: carry the piece over (capped).
            carry(piece);
            return;
        }
        // The line began in an earlier chunk, so its end is joined to the carried part first. The
        // carry is cleared only after line() returns, since line() reads from it.
        if (!_carry.isEmpty() || _carryCut) {
            carry(piece);
            if (_carryCut)
                ++_out.overlongLines;
            line(_carry);
            _carry.clear();
            _carryCut = false;
        } else if (piece.size() > kM3uLineCap) {
            ++_out.overlongLines;
            line(piece.first(kM3uLineCap));
        } else {
            // A line that lies whole in the chunk is parsed in place without a copy. That works
            // because the fields it yields are copied before feed() returns.
            line(piece);
        }
        // Step over the line end: CRLF counts as one.
        if (chunk[j] == '\r') {
            if (j + 1 < n) {
                if (chunk[j + 1] == '\n')
                    ++j;
            } else {
                // The chunk ends on a CR, so whether an LF belongs to it is known only when the
                // next chunk starts.
                _lastWasCr = true;
            }
        }
        i = j + 1;
    }
}

void M3uParser::line(QByteArrayView raw)
{
    const QByteArrayView l = trimmed(raw);
    if (l.isEmpty())
        return;
    if (l[0] == '#') {
        if (startsWithNoCase(l, "#extinf:")) {
            // The earlier #EXTINF is counted here, while extinf() takes its bytes back out of the
            // arena.
            if (_pending)
                ++_out.skippedWithoutUrl;
            extinf(l);
        } else if (startsWithNoCase(l, "#extm3u")) {
            header(l);
        } else if (startsWithNoCase(l, "#extgrp:")) {
            // The value is copied because the line's buffer may be gone by the time the URL
            // arrives.
            _extgrp = trimmed(l.sliced(8)).toByteArray();
        }
        // Other directives (#EXTVLCOPT, #KODIPROP, comments) are skipped.
        return;
    }
    urlLine(l);
}

void M3uParser::header(QByteArrayView l)
{
    _out.hadHeader = true;
    walkAttributes(l, 7, [&](QByteArrayView key, QByteArrayView value) {
        // The first non-empty guide address wins, also over later header lines.
        if (!_out.epgUrl.isEmpty())
            return;
        if (equalsNoCase(key, "url-tvg") || equalsNoCase(key, "x-tvg-url") || equalsNoCase(key, "tvg-url")) {
            QByteArrayView first = value;
            // A quoted value may list several guides: `url-tvg="one.xml,two.xml"` yields
            // "one.xml".
            const qsizetype comma = first.indexOf(',');
            if (comma >= 0)
                first = first.first(comma);
            first = trimmed(first);
            if (!first.isEmpty())
                _out.epgUrl = QString::fromUtf8(first.data(), first.size());
        }
    });
}

void M3uParser::extinf(QByteArrayView l)
{
    if (_pending)
        cutBack(_mark); // the previous entry never got its URL
    _pending = true;
    _extgrp.clear();
    _rec = M3uRecord{};
    // The mark must follow the cut back above, or the abandoned entry's bytes would stay in the
    // arena.
    _mark = _used;
    QByteArrayView group, tvgName, tvgId, logo, program;
    const TitleAt titleAt = walkAttributes(l, 8, [&](QByteArrayView key, QByteArrayView value) {
        // A cheap filter before the comparisons. The shortest key handled below is "radio" with 5
        // letters, and the handled keys start with g, t, c or r; a new key that breaks either rule
        // needs this test changed. The length test also covers an empty key before key[0] is read.
        if (key.size() < 5 || (lower(key[0]) != 'g' && lower(key[0]) != 't' && lower(key[0]) != 'c' && lower(key[0]) != 'r'))
            return;
        if (equalsNoCase(key, "group-title")) group = value;
        else if (equalsNoCase(key, "tvg-name")) tvgName = value;
        else if (equalsNoCase(key, "tvg-id")) tvgId = value;
        else if (equalsNoCase(key, "tvg-logo")) logo = value;
        else if (equalsNoCase(key, "tvg-program")) program = value;
        else if (equalsNoCase(key, "tvg-chno")) {
            const qint64 n = parseCount(value);
            _rec.tvgChno = n >= 0 ? qint32(n) : -1;
        } else if (equalsNoCase(key, "catchup-days") || equalsNoCase(key, "tvg-rec") || equalsNoCase(key, "timeshift")) {
            const qint64 n = parseCount(value);
            // The first positive value wins, whichever key holds it: catchup-days="0" followed by
            // tvg-rec="7" gives 7. The cap of 365 also keeps the number within qint16.
            if (n > 0 && _rec.catchupDays == 0)
                _rec.catchupDays = qint16(qMin<qint64>(n, 365));
        } else if (equalsNoCase(key, "radio")) {
            const QByteArrayView v = trimmed(value);
            _rec.radioMark = equalsNoCase(v, "true") || v == "1" || equalsNoCase(v, "yes");
        }
    });
    // The title follows the comma; a line without one names its entry
    // after its last attribute.
    QByteArrayView title;
    if (titleAt.afterComma >= 0)
        title = trimmed(l.sliced(titleAt.afterComma));
    else if (titleAt.afterLastValue >= 0)
        title = trimmed(l.sliced(titleAt.afterLastValue));
    tvgName = trimmed(tvgName);
    // This also covers a comma with nothing after it, as in `tvg-name="A",`, which gives the title
    // "A".
    if (title.isEmpty())
        title = tvgName;
    // The fields go to the arena now; the entry is dropped (and the arena
    // cut back) when no valid URL follows.
    store(title, M3uField::Name, _rec);
    // Equal names share one copy in the arena, so two fields of a record may have the same offset.
    if (tvgName == title) {
        _rec.offset[int(M3uField::TvgName)] = _rec.offset[int(M3uField::Name)];
        _rec.length[int(M3uField::TvgName)] = _rec.length[int(M3uField::Name)];
    } else {
        store(tvgName, M3uField::TvgName, _rec);
    }
    store(tvgId, M3uField::TvgId, _rec);
    store(logo, M3uField::Logo, _rec);
    store(program, M3uField::TvgProgram, _rec);
    group = trimmed(group);
    if (!_out.records.isEmpty()) {
        // Most entries repeat the group of the one before: share its bytes.
        const M3uRecord& prev = _out.records.constLast();
        const int g = int(M3uField::Group);
        // The previous record is already committed, so its bytes lie below _mark and cutting this
        // entry back can't remove them.
        if (QByteArrayView(_out.arena.constData() + prev.offset[g], prev.length[g]) == group) {
            _rec.offset[g] = prev.offset[g];
            _rec.length[g] = prev.length[g];
            return;
        }
    }
    store(group, M3uField::Group, _rec);
}

bool isNetworkStreamUrl(QByteArrayView url)
{
    url = trimmed(url);
    if (url.size() <= 11)
        return false;
    if (!(startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://") || startsWithNoCase(url, "rtmp://") ||
          startsWithNoCase(url, "rtsp://")))
        return false;
    // Outer spaces are trimmed by now, so a space or tab found here lies inside the URL.
    return !std::memchr(url.data(), ' ', size_t(url.size())) && !std::memchr(url.data(), '\t', size_t(url.size()));
}

void M3uParser::urlLine(QByteArrayView l)
{
    if (!isNetworkStreamUrl(l)) {
        ++_out.skippedInvalidUrl;
        // The #EXTINF fields are dropped with the bad URL, so they can't attach to a later one.
        if (_pending)
            cutBack(_mark);
        _pending = false;
        _extgrp.clear();
        return;
    }
    if (!_pending) {
        // A bare URL line: name it after the last path segment.
        _rec = M3uRecord{};
        QByteArrayView path = l;
        // The query is cut off first because it may hold slashes: "/live/one.ts?next=/a" gives
        // "one.ts". A path that ends in a slash gives an empty name.
        const qsizetype q = path.indexOf('?');
        if (q >= 0)
            path = path.first(q);
        store(path.sliced(path.lastIndexOf('/') + 1), M3uField::Name, _rec);
        _rec.hadExtinf = false;
    }
    // "group-title" takes precedence; the #EXTGRP value fills in only when the group is empty, and
    // it serves one URL.
    if (_rec.length[int(M3uField::Group)] == 0 && !_extgrp.isEmpty())
        store(_extgrp, M3uField::Group, _rec);
    // The URL is written after the entry's other fields, so a field must be found through its
    // offset and not by its place in the enum.
    store(l, M3uField::Url, _rec);
    _out.records.append(_rec);
    _pending = false;
    _extgrp.clear();
}

M3uPlaylist M3uParser::finish()
{
    if (_bomMatched > 0)
        carry(QByteArrayView(kBom, _bomMatched));
    _bomMatched = -1;
    // The last line must be parsed before the pending check, as it may be the URL that completes
    // the entry.
    if (!_carry.isEmpty()) {
        if (_carryCut)
            ++_out.overlongLines;
        line(_carry);
        _carry.clear();
    }
    if (_pending) {
        ++_out.skippedWithoutUrl;
        cutBack(_mark);
    }
    _pending = false;
    // The arena's size is its capacity, so the unused tail is cut off before the playlist is
    // handed over.
    _out.arena.truncate(_used);
    _out.arena.squeeze();
    _out.records.squeeze();
    return std::move(_out);
}

M3uPlaylist parseM3u(QByteArrayView data)
{
    M3uParser p;
    p.feed(data);
    return p.finish();
}

M3uPlaylist parseM3uFile(const QString& path, bool* ok)
{
    M3uParser p;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return p.finish();
    }
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        // A read gives 0 at the end of the file and -1 on an error, and both end the loop.
        // f.error() tells them apart below; after an error the entries read so far are still
        // returned with `ok` false.
        const qint64 got = f.read(buf.data(), buf.size());
        if (got <= 0)
            break;
        p.feed(QByteArrayView(buf.constData(), got));
    }
    if (ok)
        *ok = f.error() == QFile::NoError;
    return p.finish();
}
