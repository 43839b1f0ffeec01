/*
 * Scans an XMLTV byte stream for programme and channel elements with direct byte searches instead
 * of a full XML parser, and packs the wanted programmes into one binary image. add() buffers a
 * chunk and runs process(), which hands each element to programme() or channelEl(); these lead to
 * keep(), which stores rows, and declare(), which marks channels as wanted. An element cut by a
 * chunk border resumes through the shared pending state, held in absolute stream offsets. Rows
 * live in parallel columns whose handles point into two text pools. finish() runs once, after the
 * last add(), and encodes what was kept.
 */
#include "services/epg/xmltv_scanner.h"

#include "services/epg/epg_store.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {
constexpr qsizetype kFirstBuffer = 262'144;
constexpr qsizetype kTagWindow = 65'536;
constexpr qsizetype kBodyWindow = 524'288;
constexpr qint64 kWasteAllowance = 67'108'864;
// Marks a programme without a description, both in the description column and in the encoded
// offsets.
constexpr quint32 kNone = 0xFFFFFFFFu;
constexpr int kMaxCid = 512;

enum { kStart = 0, kStop = 1, kChannel = 2, kId = 3 };

inline bool isWs(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c; }

// Only the first argument is folded, so the second must already be lower case. Folding covers
// ASCII letters alone.
bool foldEquals(const char* a, const char* lower, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (fold(a[i]) != lower[i])
            return false;
    return true;
}
} // namespace

// A pool of length-prefixed text records in chunks; a handle is the chunk
// number shifted left by 20, OR the offset in that chunk.
class XmltvScanner::Sink {
public:
    static constexpr qsizetype kFirstChunk = 65'536;
    // The chunk size equals the range of the 20 offset bits in a handle, so every offset in a
    // chunk fits. Offset 5 in chunk 2 gives the handle (2 << 20) | 5 = 2097157.
    static constexpr qsizetype kChunk = 1 << 20;
    // Chunk numbers stay below 4096, so handles and pool lengths fit 32 bits.
    static constexpr qsizetype kMaxChunks = 4095;

    Sink() { newChunk(kFirstChunk); }

    // Room for n bytes; the record goes at the handle. -1 when the pool may
    // not grow any more.
    qint64 reserve(qsizetype n)
    {
        // Nothing is claimed here: the write position moves only on commit(), so a second
        // reserve() without a commit may return the same handle. When the current chunk is too
        // short, its tail is left unused and a new chunk starts. n must not exceed kChunk, since a
        // new chunk is not checked against it.
        if (_size.back() - _pos < n) {
            if (qsizetype(_chunks.size()) >= kMaxChunks)
                return -1;
            newChunk(kChunk);
        }
        return (qint64(_chunks.size() - 1) << 20) | _pos;
    }
    char* at(quint32 h) { return _chunks[h >> 20].get() + (h & 0xFFFFF); }
    const char* at(quint32 h) const { return _chunks[h >> 20].get() + (h & 0xFFFFF); }
    // The caller has already written the text two bytes past the reserved handle. This adds the
    // 16-bit length in front of it and moves the write position past the record, so no other
    // reserve() may come in between.
    void commit(int len)
    {
        qToLittleEndian<quint16>(quint16(len), _chunks.back().get() + _pos);
        _pos += len + 2;
        _live += len + 2;
    }
    int recordLength(quint32 h) const { return qFromLittleEndian<quint16>(at(h)); }
    // The bytes stay where they are and only the accounting changes; the space comes back when
    // maybeCompact() rebuilds the pool.
    void markDead(quint32 h)
    {
        const int n = recordLength(h) + 2;
        _live -= n;
        _dead += n;
    }
    // Frees a chunk whose records are no longer needed.
    void release(qsizetype chunk)
    {
        // The last chunk is never freed, because reserve() and commit() still work in it. The null
        // test keeps a second release from lowering the allocated total twice.
        if (chunk < qsizetype(_chunks.size()) - 1 && _chunks[size_t(chunk)]) {
            _chunks[size_t(chunk)].reset();
            _allocated -= _size[size_t(chunk)];
        }
    }
    qsizetype chunkCount() const { return qsizetype(_chunks.size()); }
    qint64 live() const { return _live; }
    qint64 dead() const { return _dead; }
    qint64 allocated() const { return _allocated; }
    // Copies a record into this pool; returns the new handle (the pool is
    // fresh and at most as large as the one copied from, so it never fails).
    quint32 copyFrom(const Sink& other, quint32 h)
    {
        const int n = other.recordLength(h) + 2;
        const quint32 nh = quint32(reserve(n));
        std::memcpy(at(nh), other.at(h), size_t(n));
        _pos += n;
        _live += n;
        return nh;
    }

private:
    void newChunk(qsizetype size)
    {
        _chunks.emplace_back(new char[size_t(size)]);
        _size.push_back(size);
        _pos = 0;
        _allocated += size;
    }
    std::vector<std::unique_ptr<char[]>> _chunks;
    std::vector<qsizetype> _size;
    qsizetype _pos = 0;
    qint64 _live = 0;
    qint64 _dead = 0;
    qint64 _allocated = 0;
};

// ---- filter ---------------------------------------------------------------

void ScanFilter::_prepare()
{
    // The sets are built once, so changes to tvgIds or names after the first call have no effect
    // on matching. Empty keys are left out, as otherwise any id or name that normalises to nothing
    // would match.
    if (prepared)
        return;
    prepared = true;
    for (const QString& id : tvgIds) {
        if (!isRealTvgId(id))
            continue;
        exactIds.insert(id);
        lowerIds.insert(id.toLower());
        const QString k = normKey(id);
        if (!k.isEmpty())
            idKeys.insert(k);
    }
    for (const QString& name : names) {
        const QString k = normKey(name);
        if (!k.isEmpty())
            nameKeys.insert(k);
    }
}

bool ScanFilter::isEmpty() const
{
    for (const QString& id : tvgIds)
        if (isRealTvgId(id))
            return false;
    for (const QString& name : names)
        if (!name.isEmpty())
            return false;
    return true;
}

// ---- scanner --------------------------------------------------------------

XmltvScanner::XmltvScanner(ScanOptions options)
    : _o(std::move(options)), _titles(std::make_unique<Sink>()), _descs(std::make_unique<Sink>())
{
    // wantCid() and declare() look only at the derived sets, so these must exist before the first
    // byte is scanned.
    _o.filter._prepare();
    _windowStartMs = _o.nowMs - _o.backMs;
    _windowEndMs = _o.nowMs + _o.aheadMs;
    _cap = kFirstBuffer;
    _buf.reset(new char[size_t(_cap)]);
    for (auto* col : {&_colStart, &_colStop, &_colTitle, &_colDesc, &_colChan})
        col->reserve(4096);
}

XmltvScanner::~XmltvScanner() = default;

qint64 XmltvScanner::poolBytes() const { return _titles->allocated() + _descs->allocated(); }

void XmltvScanner::add(const char* data, qsizetype n)
{
    if (_finished)
        throw XmltvStateError("XmltvScanner.add after finish()");
    if (n <= 0)
        return;
    // Bytes are counted even after the scanner has given up, because the total is reported in the
    // result and the image header.
    _fed += n;
    if (_gaveUp)
        return;
    if (_start == _end) {
        // The absolute stream offset of a buffer byte is _base plus its index. Whenever the
        // content moves to the front, _base grows by the same distance, which keeps the offsets in
        // the pending state valid.
        _base += _start;
        _start = _end = 0;
    }
    if (_end + n > _cap) {
        const qsizetype live = _end - _start;
        // Sliding the unread bytes to the front is enough when they fit together with the new
        // chunk. Otherwise the buffer at least doubles: with a capacity of 262144, 200000 live
        // bytes and 100000 new ones, it grows to 524288.
        if (_start > 0 && live + n <= _cap) {
            std::memmove(_buf.get(), _buf.get() + _start, size_t(live));
        } else {
            const qsizetype cap = std::max(2 * _cap, live + n);
            std::unique_ptr<char[]> fresh(new char[size_t(cap)]);
            std::memcpy(fresh.get(), _buf.get() + _start, size_t(live));
            _buf = std::move(fresh);
            _cap = cap;
        }
        _base += _start;
        _start = 0;
        _end = live;
    }
    std::memcpy(_buf.get() + _end, data, size_t(n));
    _end += n;
    process(false);
}

ScanResult XmltvScanner::finish(qint64 wireBytes)
{
    if (_finished)
        throw XmltvStateError("XmltvScanner.finish called twice");
    _finished = true;
    // The final pass settles elements that were still waiting for more input. After giving up it
    // is skipped, but the rows kept so far are still encoded.
    if (!_gaveUp)
        process(true);
    _start = _end = 0;
    return encode(wireBytes);
}

// Bounds the work spent on elements whose end is not found within its window, since their bytes
// are scanned again afterwards. For 1000000 bytes fed, the scanner gives up once more than 8000000
// + 67108864 = 75108864 bytes are wasted.
void XmltvScanner::waste(qint64 n)
{
    _wasted += n;
    if (_wasted > 8 * _fed + kWasteAllowance)
        _gaveUp = true;
}

void XmltvScanner::process(bool final)
{
    const char* buf = _buf.get();
    const qsizetype b = _end;
    qsizetype i = _start;
    for (;;) {
        const void* lt = i < b ? std::memchr(buf + i, '<', size_t(b - i)) : nullptr;
        if (!lt) {
            _start = b;
            return;
        }
        const qsizetype p = static_cast<const char*>(lt) - buf;
        // Deciding on the longest name takes 11 bytes: the '<', nine letters and the byte after
        // them. With fewer than 12 at hand the scan waits at the '<', unless no more input will
        // come.
        if (p + 12 > b && !final) {
            _start = p;
            return;
        }
        // A '<' as the very last byte has no name after it, and reading the next byte would leave
        // the filled part of the buffer.
        if (p == b - 1) {
            _start = b;
            return;
        }
        // Setting bit 0x20 folds letters cheaply but also changes other bytes, so this is just a
        // first filter and nameAt() makes the real comparison.
        const char c = char(buf[p + 1] | 0x20);
        qsizetype r;
        if (c == 'p' && nameAt(p + 1, "programme", 9, b)) {
            r = programme(p, b, final);
        } else if (c == 'c' && nameAt(p + 1, "channel", 7, b)) {
            r = channelEl(p, b, final);
        } else {
            i = p + 1;
            continue;
        }
        // A negative result means the element is incomplete. _start stays on its '<', so add()
        // keeps all its bytes and the next call resumes it from the pending state.
        if (r < 0) {
            _start = p;
            return;
        }
        if (_gaveUp) {
            _start = b;
            return;
        }
        i = r;
    }
}

bool XmltvScanner::nameAt(qsizetype pos, const char* name, int len, qsizetype limit) const
{
    // The byte after the name has to lie inside the limit too, because it tells a whole name from
    // a prefix: "channels" is not taken for "channel".
    if (pos + len >= limit)
        return false;
    const char* buf = _buf.get();
    if (!foldEquals(buf + pos, name, len))
        return false;
    const char after = buf[pos + len];
    return isWs(after) || after == '/' || after == '>';
}

qsizetype XmltvScanner::plainGt(qsizetype from, qsizetype limit) const
{
    if (from >= limit)
        return -1;
    const void* gt = std::memchr(_buf.get() + from, '>', size_t(limit - from));
    return gt ? static_cast<const char*>(gt) - _buf.get() : -1;
}

// Finds the '>' that ends a tag while skipping any '>' inside quoted values, so in title="a>b">
// the second one counts. On −1 the walk state records how far the search got and which quote is
// open, which lets the next call go on without rereading. With fallback set, an unclosed quote no
// longer hides the end and the first plain '>' is taken.
qsizetype XmltvScanner::tagEnd(qsizetype from, qsizetype limit, bool fallback, TagWalk& w) const
{
    const char* buf = _buf.get();
    if (w.broken) {
        const qsizetype gt = plainGt(std::max(from, w.pos), limit);
        if (gt < 0)
            w.pos = limit;
        return gt;
    }
    auto find = [buf](char c, qsizetype from, qsizetype to) -> qsizetype {
        if (from >= to)
            return -1;
        const void* p = std::memchr(buf + from, c, size_t(to - from));
        return p ? static_cast<const char*>(p) - buf : -1;
    };
    qsizetype i = w.pos;
    char q = w.quote;
    while (i < limit) {
        if (!q) {
            // The first '>' ends the tag unless a quote opens before it.
            const qsizetype gt = find('>', i, limit);
            const qsizetype end = gt < 0 ? limit : gt;
            const qsizetype dq = find('"', i, end);
            // The single quote is searched only up to the double quote, so whichever opens first
            // wins and the other kind counts as part of the value.
            const qsizetype sq = find('\'', i, dq < 0 ? end : dq);
            const qsizetype open = sq >= 0 ? sq : dq;
            if (open < 0) {
                if (gt >= 0)
                    return gt;
                i = limit;
                break;
            }
            q = buf[open];
            i = open + 1;
        } else {
            const qsizetype close = find(q, i, limit);
            const qsizetype lt = find('<', i, close < 0 ? limit : close);
            // A raw '<' is not allowed in an attribute value, so it shows that the quotes do not
            // pair up. The search restarts at the beginning of the tag without regard to quotes,
            // because a '>' skipped as quoted may have been the real end.
            if (lt >= 0) {
                w.broken = true;
                const qsizetype gt = plainGt(from, limit);
                w.pos = gt < 0 ? limit : gt;
                return gt;
            }
            if (close < 0) {
                i = limit;
                break;
            }
            q = 0;
            i = close + 1;
        }
    }
    w.pos = i;
    w.quote = q;
    if (q && fallback)
        return plainGt(from, limit);
    return -1;
}

// Returns the position of the '<' of the closing tag and leaves the position after its '>' in
// _closeEnd. Every successful call overwrites _closeEnd, so callers that search further inside the
// element must save it first. White space is accepted before the '>'. On failure, resume names the
// first byte the next search still has to look at.
qsizetype XmltvScanner::findClose(qsizetype from, qsizetype limit, const char* name, int len, qsizetype* resume)
{
    const char* buf = _buf.get();
    qsizetype i = from;
    while (i < limit) {
        const void* lt = std::memchr(buf + i, '<', size_t(limit - i));
        if (!lt)
            break;
        const qsizetype p = static_cast<const char*>(lt) - buf;
        qsizetype k = p + 2 + len;
        if (k > limit) {
            // Undecided until more bytes arrive.
            if (resume)
                *resume = p;
            return -1;
        }
        if (buf[p + 1] != '/' || !foldEquals(buf + p + 2, name, len)) {
            i = p + 1;
            continue;
        }
        while (k < limit && isWs(buf[k]))
            ++k;
        // The white space after the name runs up to the limit, so the '>' may still come; the next
        // search has to start at this '<' again.
        if (k >= limit) {
            if (resume)
                *resume = p;
            return -1;
        }
        if (buf[k] != '>') {
            i = p + 1;
            continue;
        }
        _closeEnd = k + 1;
        return p;
    }
    if (resume)
        *resume = limit;
    return -1;
}

// Records value offsets for the four known attributes and leaves −1 for absent ones. An empty
// value gives equal start and end, which callers test for. If an attribute is repeated, the last
// one wins.
void XmltvScanner::parseAttrs(qsizetype from, qsizetype to, Attrs& out) const
{
    const char* buf = _buf.get();
    for (int k = 0; k < 4; ++k)
        out.start[k] = out.end[k] = -1;
    qsizetype i = from;
    for (;;) {
        while (i < to && (isWs(buf[i]) || buf[i] == '/'))
            ++i;
        if (i >= to)
            return;
        const qsizetype ns = i;
        while (i < to && !isWs(buf[i]) && buf[i] != '/' && buf[i] != '=')
            ++i;
        const qsizetype nl = i - ns;
        while (i < to && isWs(buf[i]))
            ++i;
        // A name without '=' is skipped and the loop goes on with the next one; i already stands
        // behind the name, so the loop always advances.
        if (i >= to || buf[i] != '=')
            continue;
        ++i;
        while (i < to && isWs(buf[i]))
            ++i;
        if (i >= to)
            return;
        const char q = buf[i];
        // Unquoted values are passed over up to the next white space and never recorded, so such
        // an attribute counts as absent.
        if (q != '"' && q != '\'') {
            while (i < to && !isWs(buf[i]))
                ++i;
            continue;
        }
        const qsizetype vs = i + 1;
        const void* qe = vs < to ? std::memchr(buf + vs, q, size_t(to - vs)) : nullptr;
        // Without a closing quote the rest of the tag cannot be split reliably; the attributes
        // found before it stay valid.
        if (!qe)
            return;
        const qsizetype ve = static_cast<const char*>(qe) - buf;
        int which = -1;
        if (nl == 5 && foldEquals(buf + ns, "start", 5))
            which = kStart;
        else if (nl == 4 && foldEquals(buf + ns, "stop", 4))
            which = kStop;
        else if (nl == 7 && foldEquals(buf + ns, "channel", 7))
            which = kChannel;
        else if (nl == 2 && foldEquals(buf + ns, "id", 2))
            which = kId;
        if (which >= 0) {
            out.start[which] = vs;
            out.end[which] = ve;
        }
        i = ve + 1;
    }
}

QString XmltvScanner::idString(qsizetype s, qsizetype e) const
{
    const char* p = _buf.get() + s;
    const qsizetype n = e - s;
    // Pure ASCII reads the same in Latin-1 and UTF-8, so UTF-8 decoding is needed only when a byte
    // has its high bit set.
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return QString::fromUtf8(p, n);
    return QString::fromLatin1(p, n);
}

bool XmltvScanner::wantCid(const QString& id) const
{
    const ScanFilter& f = _o.filter;
    // The id is looked up as it stands first; only if all three sets miss, and the filter has keys
    // at all, is its normalised key built.
    if (f.exactIds.contains(id) || f.lowerIds.contains(id) || _declared.contains(id))
        return true;
    if (f.idKeys.isEmpty())
        return false;
    const QString k = normKey(id);
    return !k.isEmpty() && f.idKeys.contains(k);
}

// Returns the index of the channel with this id and creates an entry on first sight. The last id
// is cached as raw bytes, so consecutive programmes of one channel skip both the string and the
// map lookup. The copy into the cache does not check the length itself; programme() has already
// turned away ids over kMaxCid bytes.
int XmltvScanner::chanFor(qsizetype s, qsizetype e)
{
    const qsizetype n = e - s;
    const char* p = _buf.get() + s;
    if (_lastCidLen == n && std::memcmp(_lastCid, p, size_t(n)) == 0)
        return _lastChan;
    const QString id = idString(s, e);
    int c;
    if (auto it = _chanMap.constFind(id); it != _chanMap.cend()) {
        c = it.value();
    } else {
        c = int(_chans.size());
        Chan ch;
        ch.id = id;
        // The decision is made once, at the first programme. declare() can still turn it to true
        // later, but programmes dropped before that are not brought back.
        ch.wanted = wantCid(id);
        _chans.push_back(std::move(ch));
        _chanMap.insert(id, c);
    }
    std::memcpy(_lastCid, p, size_t(n));
    _lastCidLen = int(n);
    _lastChan = c;
    return c;
}

// The end of the open tag of the element at `a`, whose name ends `skip`
// bytes in, found across chunks through the pending state. Returns nothing
// and sets `gt` (−1 when the element was already past its open tag) once
// found or already known; otherwise returns what the element step returns:
// −1 for more input, `b` at the end of the input, `a + 1` past a tag longer
// than the window (its bytes counted as waste).
std::optional<qsizetype> XmltvScanner::openTagEnd(qsizetype a, qsizetype b, bool final, qsizetype skip, qsizetype& gt)
{
    Pending& pd = _pending;
    // The absolute start offset identifies the element. A different one means a new element, so
    // state left from another is discarded here.
    if (pd.at != _base + a) {
        pd = Pending();
        pd.at = _base + a;
        pd.phase = 1;
        pd.walkPos = _base + a + skip;
    }
    gt = -1;
    // In phase 2 the open tag was handled in an earlier call and gt stays −1, which sends the
    // caller straight to the body search.
    if (pd.phase != 1)
        return std::nullopt;
    const bool cut = b - a > kTagWindow;
    const qsizetype limit = cut ? a + kTagWindow : b;
    TagWalk w{qsizetype(pd.walkPos - _base), pd.quote, pd.broken};
    gt = tagEnd(a + skip, limit, final || cut, w);
    if (gt < 0) {
        if (cut) {
            pd = Pending();
            waste(limit - a);
            return a + 1;
        }
        if (final) {
            pd = Pending();
            return b;
        }
        pd.walkPos = _base + w.pos;
        pd.quote = w.quote;
        pd.broken = w.broken;
        return -1;
    }
    // The state is cleared even on success; the caller sets phase 2 again only if it wants the
    // body, so a rejected element leaves nothing behind.
    pd = Pending();
    return std::nullopt;
}

// The closing tag `name` of the pending element whose open tag ended at
// its `gt`, searched across chunks. Returns nothing and sets `close` once
// found; otherwise returns what the element step returns: −1 for more
// input, `b` at the end of the input, past the open tag when the body is
// longer than the window (its bytes counted as waste).
std::optional<qsizetype> XmltvScanner::closeTag(qsizetype b, bool final, const char* name, int len, qsizetype& close)
{
    Pending& pd = _pending;
    const qsizetype gt = qsizetype(pd.gt - _base);
    const qsizetype bodyStart = gt + 1;
    const bool cut = b - bodyStart > kBodyWindow;
    const qsizetype limit = cut ? bodyStart + kBodyWindow : b;
    qsizetype resume = 0;
    close = findClose(qsizetype(pd.searchPos - _base), limit, name, len, &resume);
    if (close >= 0)
        return std::nullopt;
    if (cut) {
        pd = Pending();
        waste(limit - gt);
        // Going on just behind the open tag, not behind the window, lets elements inside the
        // unclosed body still be found.
        return gt + 1;
    }
    if (final) {
        pd = Pending();
        return b;
    }
    // The next search starts where this one became undecided, so a long body arriving in many
    // chunks is not read from its beginning each time.
    pd.searchPos = _base + resume;
    return -1;
}

// Handles one programme element in two phases: the open tag is parsed and filtered, then the
// closing tag is searched. Every rejection returns gt + 1 without looking for the closing tag, and
// process() simply runs on through the body. The 10 covers the '<' and the nine letters of the
// name.
qsizetype XmltvScanner::programme(qsizetype a, qsizetype b, bool final)
{
    Pending& pd = _pending;
    qsizetype gt;
    if (const std::optional<qsizetype> stop = openTagEnd(a, b, final, 10, gt))
        return *stop;
    if (gt >= 0) {
        const char* buf = _buf.get();
        if (buf[gt - 1] == '/')
            return gt + 1;
        Attrs at;
        parseAttrs(a + 10, gt, at);
        if (at.start[kStart] < 0 || at.start[kStop] < 0 || at.start[kChannel] < 0
            || at.end[kChannel] == at.start[kChannel])
            return gt + 1;
        const qint64 startS = xmltv::parseSeconds(buf, at.start[kStart], at.end[kStart]);
        const qint64 stopS = xmltv::parseSeconds(buf, at.start[kStop], at.end[kStop]);
        if (startS == xmltv::kInvalidTime || stopS == xmltv::kInvalidTime)
            return gt + 1;
        // A programme stays if it touches the window at all. With the window starting at 10000 ms,
        // a stop at 10 s is kept and one at 9 s is dropped.
        if (stopS * 1000 < _windowStartMs || startS * 1000 > _windowEndMs)
            return gt + 1;
        if (at.end[kChannel] - at.start[kChannel] > kMaxCid)
            return gt + 1;
        const int c = chanFor(at.start[kChannel], at.end[kChannel]);
        if (!_chans[size_t(c)].wanted)
            return gt + 1;
        // The parsed values are stored because a resumed call does not read the attributes again.
        pd.at = _base + a;
        pd.phase = 2;
        pd.gt = _base + gt;
        pd.searchPos = _base + gt + 1;
        pd.startS = startS;
        pd.stopS = stopS;
        pd.chan = c;
    }
    const qsizetype bodyStart = qsizetype(pd.gt - _base) + 1;
    qsizetype close;
    if (const std::optional<qsizetype> stop = closeTag(b, final, "programme", 9, close))
        return *stop;
    // The state is copied and cleared before keep() runs, and _closeEnd is saved because the
    // searches in keep() overwrite it.
    const Pending done = pd;
    pd = Pending();
    const qsizetype after = _closeEnd;
    keep(_chans[size_t(done.chan)], done.startS, done.stopS, bodyStart, close);
    return after;
}

// Stores one complete programme, or drops it if it has no title text or the channel is full of
// earlier ones. Each channel holds at most maxPerChannel rows in a heap with the latest start at
// the front, so the earliest programmes survive. At a cap of 2 with starts 100 and 200, a newcomer
// at 150 replaces 200.
void XmltvScanner::keep(Chan& ch, qint64 startS, qint64 stopS, qsizetype bodyStart, qsizetype bodyEnd)
{
    // Body scan: the first title and the first desc element.
    const char* buf = _buf.get();
    qsizetype ts = -1, te = -1, ds = -1, de = -1;
    qsizetype i = bodyStart;
    while (i < bodyEnd && (ts < 0 || ds < 0)) {
        const void* lt = std::memchr(buf + i, '<', size_t(bodyEnd - i));
        if (!lt)
            break;
        const qsizetype p = static_cast<const char*>(lt) - buf;
        const char* name = nullptr;
        int len = 0;
        if (ts < 0 && nameAt(p + 1, "title", 5, bodyEnd)) {
            name = "title";
            len = 5;
        } else if (ds < 0 && nameAt(p + 1, "desc", 4, bodyEnd)) {
            name = "desc";
            len = 4;
        }
        if (!name) {
            i = p + 1;
            continue;
        }
        // The whole body is in the buffer, so no more input can close an open quote and the
        // fallback is allowed at once.
        TagWalk w{p + 1 + len, 0, false};
        const qsizetype gt = tagEnd(p + 1 + len, bodyEnd, true, w);
        if (gt < 0)
            break;
        // A self-closed element has no text, so it does not count as the first one and a later
        // element of the same name can still be used.
        if (buf[gt - 1] == '/') {
            i = gt + 1;
            continue;
        }
        const qsizetype close = findClose(gt + 1, bodyEnd, name, len, nullptr);
        if (close < 0)
            break;
        if (len == 5) {
            ts = gt + 1;
            te = close;
        } else {
            ds = gt + 1;
            de = close;
        }
        i = _closeEnd;
    }
    if (ts < 0 || _o.maxPerChannel <= 0)
        return;

    // The columns hold unsigned 32-bit seconds, so times outside that range are clamped: −5
    // becomes 0.
    const quint32 start = quint32(std::clamp<qint64>(startS, 0, 0xFFFFFFFFll));
    const quint32 stop = quint32(std::clamp<qint64>(stopS, 0, 0xFFFFFFFFll));
    const bool atCap = qsizetype(ch.heap.size()) >= _o.maxPerChannel;
    // A newcomer sorts after every kept programme with a start not above
    // its own (it arrived last), so at the cap it is dropped unseen.
    if (atCap && start >= _colStart[ch.heap.front()])
        return;

    // The two extra bytes are for the length prefix. The largest permitted size is reserved and
    // the text is cleaned straight into the pool; commit() then claims just the length really
    // used.
    const qint64 th = _titles->reserve(_o.maxTitleBytes + 2);
    if (th < 0) {
        _gaveUp = true;
        return;
    }
    const int tl = _cleaner.run(buf, ts, te, _titles->at(quint32(th)), 2, _o.maxTitleBytes,
                                xmltv::TextCleaner::kNoCharCap);
    if (tl == 0)
        return;
    quint32 dh = kNone;
    if (ds >= 0) {
        // A UTF-8 character takes at most four bytes, so a limit of 500 characters needs 2000
        // bytes.
        const int descBytes = 4 * _o.maxDescChars;
        const qint64 h = _descs->reserve(descBytes + 2);
        if (h < 0) {
            _gaveUp = true;
            return;
        }
        const int dl = _cleaner.run(buf, ds, de, _descs->at(quint32(h)), 2, descBytes, _o.maxDescChars);
        if (dl > 0) {
            _descs->commit(dl);
            dh = quint32(h);
        }
    }
    // The title is committed only now, because a failed reservation for the description returns
    // above and must not leave a title that no row refers to. Its handle is still good, as nothing
    // else was reserved in this pool meanwhile.
    _titles->commit(tl);

    // A channel gets its output number with its first kept programme, so channels without any do
    // not appear in the image. The subtraction relies on ch being an element of _chans.
    if (ch.index < 0) {
        ch.index = int(_outChans.size());
        _outChans.push_back(int(&ch - _chans.data()));
    }
    // True when x comes before y, which makes the standard heap functions keep the latest row at
    // the front. Equal starts are ordered by arrival, so the one that came last leaves first.
    auto later = [this](quint32 x, quint32 y) {
        return _colStart[x] != _colStart[y] ? _colStart[x] < _colStart[y] : _colSeq[x] < _colSeq[y];
    };
    quint32 row;
    if (atCap) {
        // The heap order is read from the columns, so the row must be popped before its start and
        // sequence are overwritten and pushed again afterwards. Reusing the row keeps the columns
        // from growing, and its channel column stays correct because the row remains in the same
        // channel.
        std::pop_heap(ch.heap.begin(), ch.heap.end(), later);
        row = ch.heap.back();
        _titles->markDead(_colTitle[row]);
        if (_colDesc[row] != kNone)
            _descs->markDead(_colDesc[row]);
        _colStart[row] = start;
        _colStop[row] = stop;
        _colTitle[row] = quint32(th);
        _colDesc[row] = dh;
        _colSeq[row] = _seq++;
        std::push_heap(ch.heap.begin(), ch.heap.end(), later);
        // Records die only through replacement, so this is the one place that checks. The row must
        // already hold its new handles, since compaction rewrites the columns.
        maybeCompact();
    } else {
        row = quint32(_colStart.size());
        _colStart.push_back(start);
        _colStop.push_back(stop);
        _colTitle.push_back(quint32(th));
        _colDesc.push_back(dh);
        _colChan.push_back(quint32(ch.index));
        _colSeq.push_back(_seq++);
        ch.heap.push_back(row);
        std::push_heap(ch.heap.begin(), ch.heap.end(), later);
    }
}

void XmltvScanner::maybeCompact()
{
    auto compact = [this](std::unique_ptr<Sink>& pool, std::vector<quint32>& col) {
        // Compaction waits until at least 1 MiB is dead and dead bytes make up at least half. With
        // 3 MiB live, 2 MiB dead is not enough, but 3 MiB is.
        if (pool->dead() < Sink::kChunk || pool->dead() * 2 < pool->live() + pool->dead())
            return;
        auto fresh = std::make_unique<Sink>();
        // Replaced rows are reused, so every column entry refers to a live record, and copying the
        // column carries over all live text and nothing dead. Old handles are void afterwards,
        // which is harmless to the heaps because they store row numbers.
        for (quint32& h : col)
            if (h != kNone)
                h = fresh->copyFrom(*pool, h);
        pool = std::move(fresh);
    };
    compact(_titles, _colTitle);
    compact(_descs, _colDesc);
}

// Works in the same two phases as programme(), with 8 for the '<' and the seven letters. A
// self-closed channel is declared at once with −1 as its body, so it can match by id but not by
// display name.
qsizetype XmltvScanner::channelEl(qsizetype a, qsizetype b, bool final)
{
    Pending& pd = _pending;
    qsizetype gt;
    if (const std::optional<qsizetype> stop = openTagEnd(a, b, final, 8, gt))
        return *stop;
    if (gt >= 0) {
        Attrs at;
        parseAttrs(a + 8, gt, at);
        const bool hasId = at.start[kId] >= 0 && at.end[kId] > at.start[kId];
        if (_buf[gt - 1] == '/') {
            if (hasId)
                declare(at.start[kId], at.end[kId], -1, -1);
            return gt + 1;
        }
        pd.at = _base + a;
        pd.phase = 2;
        pd.gt = _base + gt;
        pd.searchPos = _base + gt + 1;
        // The id is kept as stream offsets, not copied. Its bytes are still in the buffer later,
        // because process() leaves _start at the element until it is finished.
        pd.idStart = hasId ? _base + at.start[kId] : -1;
        pd.idEnd = hasId ? _base + at.end[kId] : -1;
    }
    const qsizetype bodyStart = qsizetype(pd.gt - _base) + 1;
    qsizetype close;
    if (const std::optional<qsizetype> stop = closeTag(b, final, "channel", 7, close))
        return *stop;
    const Pending done = pd;
    pd = Pending();
    const qsizetype after = _closeEnd;
    if (done.idStart >= 0)
        declare(qsizetype(done.idStart - _base), qsizetype(done.idEnd - _base), bodyStart, close);
    return after;
}

void XmltvScanner::declare(qsizetype idStart, qsizetype idEnd, qsizetype bodyStart, qsizetype bodyEnd)
{
    if (idEnd - idStart > kMaxCid)
        return;
    const QString id = idString(idStart, idEnd);
    const ScanFilter& f = _o.filter;
    const QString idKey = normKey(id);
    if (!idKey.isEmpty() && f.idKeys.contains(idKey)) {
        // When several ids share a key, the last one declared wins, while the key keeps its first
        // place in the order. Display names below work the other way round: the first channel
        // keeps the name.
        if (!_aliasMap.contains(idKey))
            _aliasOrder.append(idKey);
        _aliasMap.insert(idKey, id);
    }
    bool matched = false;
    const char* buf = _buf.get();
    qsizetype i = bodyStart;
    while (bodyStart >= 0 && i < bodyEnd) {
        const void* lt = std::memchr(buf + i, '<', size_t(bodyEnd - i));
        if (!lt)
            break;
        const qsizetype p = static_cast<const char*>(lt) - buf;
        if (!nameAt(p + 1, "display-name", 12, bodyEnd)) {
            i = p + 1;
            continue;
        }
        TagWalk w{p + 13, 0, false};
        const qsizetype gt = tagEnd(p + 13, bodyEnd, true, w);
        if (gt < 0)
            break;
        if (buf[gt - 1] == '/') {
            i = gt + 1;
            continue;
        }
        const qsizetype close = findClose(gt + 1, bodyEnd, "display-name", 12, nullptr);
        if (close < 0)
            break;
        const qsizetype next = _closeEnd;
        const int n = _cleaner.run(buf, gt + 1, close, _nameScratch, 0, 256, xmltv::TextCleaner::kNoCharCap);
        if (n > 0) {
            const QString key = normKey(QString::fromUtf8(_nameScratch, n));
            if (!key.isEmpty() && f.nameKeys.contains(key)) {
                if (!_nameMap.contains(key)) {
                    _nameMap.insert(key, id);
                    _nameOrder.append(key);
                }
                // The channel counts as matched even if another one already holds the name, so its
                // programmes are kept as well.
                matched = true;
            }
        }
        i = next;
    }
    if (matched) {
        // The set serves ids whose first programme is still to come; channels already seen were
        // judged without this match, so their flag is set directly.
        _declared.insert(id);
        if (auto it = _chanMap.constFind(id); it != _chanMap.cend())
            _chans[size_t(it.value())].wanted = true;
    }
}

// Builds the image in two passes over the kept rows: the first measures the sections, the second
// copies the records. Both walk channels and rows in the same order, which the offsets and the
// early release of chunks depend on. The pools lose chunks on the way, so this can run only once.
ScanResult XmltvScanner::encode(qint64 wireBytes)
{
    const qint64 C = qint64(_outChans.size());
    // Per channel, in start order with ties in arrival order.
    std::vector<std::vector<quint32>> rows(static_cast<size_t>(C));
    for (qint64 c = 0; c < C; ++c) {
        auto& r = rows[size_t(c)];
        r = _chans[size_t(_outChans[size_t(c)])].heap;
        std::sort(r.begin(), r.end(), [this](quint32 x, quint32 y) {
            return _colStart[x] != _colStart[y] ? _colStart[x] < _colStart[y] : _colSeq[x] < _colSeq[y];
        });
    }
    QList<std::pair<QString, quint32>> aliases, names;
    for (const QString& k : std::as_const(_aliasOrder)) {
        const auto it = _chanMap.constFind(_aliasMap.value(k));
        // An alias is written only if its channel has an output number; for one without kept
        // programmes there would be nothing to point at. The same holds for names.
        if (it != _chanMap.cend() && _chans[size_t(it.value())].index >= 0)
            aliases.append({k, quint32(_chans[size_t(it.value())].index)});
    }
    for (const QString& k : std::as_const(_nameOrder)) {
        const auto it = _chanMap.constFind(_nameMap.value(k));
        if (it != _chanMap.cend() && _chans[size_t(it.value())].index >= 0)
            names.append({k, quint32(_chans[size_t(it.value())].index)});
    }

    QList<QByteArray> strings;
    strings.reserve(1 + C + aliases.size() + names.size());
    // The order is fixed: source, channel ids, alias keys, name keys. The target arrays written
    // further down follow the same order as their keys.
    strings.append(_o.source.toUtf8().left(1024));
    for (qint64 c = 0; c < C; ++c)
        strings.append(_chans[size_t(_outChans[size_t(c)])].id.toUtf8());
    for (const auto& [k, _] : aliases)
        strings.append(k.toUtf8());
    for (const auto& [k, _] : names)
        strings.append(k.toUtf8());
    qint64 S = 0;
    for (const QByteArray& s : strings)
        S += s.size() + 2;
    // Rounds the string section up to a multiple of four: 13 becomes 16 and 12 stays 12.
    S = (S + 3) / 4 * 4;

    qint64 P = 0, T = 0, D = 0;
    qint64 earliest = 0, latest = 0;
    bool any = false;
    for (const auto& r : rows) {
        for (quint32 row : r) {
            ++P;
            // Sizes are summed over the kept rows, not taken from the pools, because these may
            // still contain dead records. The 2 is the length prefix, which is copied along.
            T += _titles->recordLength(_colTitle[row]) + 2;
            if (_colDesc[row] != kNone)
                D += _descs->recordLength(_colDesc[row]) + 2;
            const qint64 s = qint64(_colStart[row]) * 1000, e = qint64(_colStop[row]) * 1000;
            earliest = any ? std::min(earliest, s) : s;
            latest = any ? std::max(latest, e) : e;
            any = true;
        }
    }

    const EkvLayout l = EkvLayout::compute(C, P, aliases.size(), names.size(), S, T, D);
    // Every byte is written below (the blob and end padding as zeros), so the
    // image needs no zero fill up front and its pages fill as the pools'
    // chunks are freed after their last record is copied.
    QByteArray image(l.totalLen, Qt::Uninitialized);
    l.writeHeader(image, _o.nowMs, latest, earliest, wireBytes, _fed);
    char* img = image.data();
    qint64 o = EkvLayout::kHeaderLen;
    for (const QByteArray& s : strings) {
        qToLittleEndian<quint16>(quint16(s.size()), img + o);
        std::memcpy(img + o + 2, s.constData(), size_t(s.size()));
        o += s.size() + 2;
    }
    std::memset(img + o, 0, size_t(EkvLayout::kHeaderLen + S - o));
    for (qsizetype i = 0; i < aliases.size(); ++i)
        qToLittleEndian<quint32>(aliases[i].second, img + l.aliasToOff + 4 * i);
    for (qsizetype i = 0; i < names.size(); ++i)
        qToLittleEndian<quint32>(names[i].second, img + l.nameToOff + 4 * i);

    // The output index after which each pool chunk is no longer read.
    auto lastUses = [&](const Sink& pool, const std::vector<quint32>& col) {
        std::vector<qint64> last(size_t(pool.chunkCount()), -1);
        qint64 k = 0;
        for (const auto& r : rows)
            for (quint32 row : r) {
                if (col[row] != kNone)
                    last[col[row] >> 20] = k;
                ++k;
            }
        std::vector<std::pair<qint64, qsizetype>> freeAt; // (output index, chunk), by index
        // Chunks that no kept row uses still have −1 and are left out; they stay allocated until
        // the pool itself goes.
        for (qsizetype c = 0; c < qsizetype(last.size()); ++c)
            if (last[size_t(c)] >= 0)
                freeAt.push_back({last[size_t(c)], c});
        std::sort(freeAt.begin(), freeAt.end());
        return freeAt;
    };
    // Both lists are needed before copying starts, because the loop below frees chunks as it goes.
    const auto titleFree = lastUses(*_titles, _colTitle);
    const auto descFree = lastUses(*_descs, _colDesc);
    size_t nextTitleFree = 0, nextDescFree = 0;

    qint64 k = 0, tOff = 0, dOff = 0;
    for (qint64 c = 0; c < C; ++c) {
        // Each channel stores the number of its first programme, and the total follows as a
        // closing entry after the loop. Channels with 3 and 2 programmes give 0, 3, 5, so every
        // count is the difference to the next entry.
        qToLittleEndian<quint32>(quint32(k), img + l.firstProgOff + 4 * c);
        for (quint32 row : rows[size_t(c)]) {
            qToLittleEndian<quint32>(_colStart[row], img + l.startOff + 4 * k);
            qToLittleEndian<quint32>(_colStop[row], img + l.stopOff + 4 * k);
            // Text offsets count from the start of their own section, so the first title is at 0.
            qToLittleEndian<quint32>(quint32(tOff), img + l.titleOffOff + 4 * k);
            const int tn = _titles->recordLength(_colTitle[row]) + 2;
            std::memcpy(img + l.titlesOff + tOff, _titles->at(_colTitle[row]), size_t(tn));
            tOff += tn;
            if (_colDesc[row] != kNone) {
                qToLittleEndian<quint32>(quint32(dOff), img + l.descOffOff + 4 * k);
                const int dn = _descs->recordLength(_colDesc[row]) + 2;
                std::memcpy(img + l.descsOff + dOff, _descs->at(_colDesc[row]), size_t(dn));
                dOff += dn;
            } else {
                qToLittleEndian<quint32>(kNone, img + l.descOffOff + 4 * k);
            }
            // The release comes after both records of programme k have been copied. Chunks are
            // sorted by last use, so one forward index is enough, and the loop handles several
            // chunks that end at the same programme.
            for (; nextTitleFree < titleFree.size() && titleFree[nextTitleFree].first == k; ++nextTitleFree)
                _titles->release(titleFree[nextTitleFree].second);
            for (; nextDescFree < descFree.size() && descFree[nextDescFree].first == k; ++nextDescFree)
                _descs->release(descFree[nextDescFree].second);
            ++k;
        }
    }
    // Clears the padding between the last description and the end of the body, because the image
    // was allocated without initialisation.
    std::memset(img + l.descsOff + D, 0, size_t(l.bodyLen - (l.descsOff + D)));
    qToLittleEndian<quint32>(quint32(P), img + l.firstProgOff + 4 * C);
    l.seal(image);

    ScanResult r;
    r.bytes = std::move(image);
    r.channelCount = int(C);
    r.programmeCount = int(P);
    r.xmlBytes = _fed;
    return r;
}
