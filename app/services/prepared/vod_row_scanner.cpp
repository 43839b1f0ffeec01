/*
 * Pulls the objects of one large JSON array out of a byte stream, one per next() call, without
 * building a tree. Bytes enter a sliding buffer through _fill(), _step() moves a small state
 * machine over them, and parseObject() keeps the values of the keys the schema wants while
 * checking the syntax of the rest. A helper that runs out of bytes returns -1; nothing is consumed
 * then, and the whole element is parsed again once more bytes are in. Input outside the accepted
 * shape ends the scan through bail() with a short reason.
 */
#include "services/prepared/vod_row_scanner.h"

#include "services/prepared/strict_utf8.h"

#include <QFile>

#include <cstring>

namespace {
inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// A number or literal must be followed by one of these, which rejects input such as 12abc or
// nullx.
inline bool isEndOfValue(unsigned char c) { return isBlank(c) || c == ',' || c == ']' || c == '}'; }
inline int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Bytes that end the fast run inside a string.
struct StringStops {
    // Marks control bytes, the quote, the backslash and the bytes from 0x80 up. The last group is
    // legal in a string but has to stop the run so that scanString() can note it in _strHigh.
    bool stop[256];
    constexpr StringStops() : stop()
    {
        for (int c = 0; c < 256; ++c)
            stop[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    }
};
constexpr StringStops kStops;

// Indexed by slot number, with 0 meaning "not wanted". The order must agree with VodRow::slot()
// and VodRow::slotOf(); a new key has to be added in all three.
const char* const kKeys[VodRow::kSlots + 1] = {nullptr,       "name",        "title",       "stream_id", "id",
                                               "series_id",   "direct_source", "stream_url", "url",
                                               "container_extension", "category_id", "stream_icon", "cover", "image"};

// Substring search that lowers ASCII letters of the key only, so `what` must already be in lower
// case: "Stream_Name" contains "name".
bool containsLower(const char* k, qsizetype n, const char* what)
{
    const qsizetype m = qsizetype(std::strlen(what));
    for (qsizetype i = 0; i + m <= n; ++i) {
        qsizetype j = 0;
        while (j < m) {
            char c = k[i + j];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != what[j])
                break;
            ++j;
        }
        if (j == m)
            return true;
    }
    return false;
}
} // namespace

// ---------------------------------------------------------------- row

void VodRow::reset()
{
    for (int s = 1; s <= kSlots; ++s)
        slot(s).reset();
}

std::optional<QString>& VodRow::slot(int s)
{
    // Numbers outside 1 to 12 land on `image`, 0 included, so callers must test for slot 0 before
    // they come here.
    switch (s) {
    case 1: return name;
    case 2: return title;
    case 3: return streamId;
    case 4: return id;
    case 5: return seriesId;
    case 6: return directSource;
    case 7: return streamUrl;
    case 8: return url;
    case 9: return containerExtension;
    case 10: return categoryId;
    case 11: return streamIcon;
    case 12: return cover;
    default: return image;
    }
}

const char* VodRow::keyOf(int s) { return s >= 1 && s <= kSlots ? kKeys[s] : nullptr; }

int VodRow::slotOf(const char* k, qsizetype n)
{
    // Compares n bytes without looking at the literal's length. That stays in bounds because each
    // case below offers literals of exactly n characters; a key filed under the wrong length would
    // break this.
    auto is = [k, n](const char* lit) { return std::memcmp(k, lit, size_t(n)) == 0; };
    switch (n) {
    case 2: return is("id") ? 4 : 0;
    case 3: return is("url") ? 8 : 0;
    case 4: return is("name") ? 1 : 0;
    case 5: return is("title") ? 2 : is("cover") ? 12 : is("image") ? 13 : 0;
    case 9: return is("stream_id") ? 3 : is("series_id") ? 5 : 0;
    case 10: return is("stream_url") ? 7 : 0;
    case 11: return is("category_id") ? 10 : is("stream_icon") ? 11 : 0;
    case 13: return is("direct_source") ? 6 : 0;
    case 19: return is("container_extension") ? 9 : 0;
    default: return 0;
    }
}

// ---------------------------------------------------------------- scanner

VodRowScanner::VodRowScanner(ReadFn read, qint64 totalLength, RowSchema schema)
    : _read(std::move(read)), _total(totalLength), _buf(kBufferSize, Qt::Uninitialized), _schema(schema),
      _vod(schema.isVodRow()), _scratch(4096)
{
    // Slots count from 1, and resetRow() walks _values up to slotCount, so the count has to fit
    // that array.
    Q_ASSERT(_schema.slotCount >= 1 && _schema.slotCount <= kMaxSlots);
}

void VodRowScanner::resetRow()
{
    // Values live in _row for the built-in row layout and in _values for other schemas; one
    // scanner uses one of the two for its whole life.
    if (_vod) {
        _row.reset();
        return;
    }
    for (int s = 1; s <= _schema.slotCount; ++s)
        _values[s].reset();
}

VodRowScanner VodRowScanner::fromFile(QFile& file, RowSchema schema)
{
    // The reader keeps a bare pointer, so the file must stay open and outlive the scanner. Reading
    // starts at the file's current position.
    QFile* f = &file;
    return VodRowScanner(
        [f](char* buffer, qint64 start, qint64 end) -> qint64 {
            // The reader's contract: put bytes at buffer + start, no more than end - start of
            // them, and return the count, with 0 for the end of the input.
            const qint64 n = f->read(buffer + start, end - start);
            if (n < 0)
                throw std::runtime_error("could not read the provider list");
            return n;
        },
        file.size(), schema);
}

void VodRowScanner::_fill()
{
    if (_ended)
        return;
    // Slides the unconsumed tail to the front, so positions held from before this call no longer
    // fit. With 100 bytes filled and 70 consumed, 30 bytes move to index 0 and _base grows by 70.
    if (_consumed > 0) {
        std::memmove(_buf.data(), _buf.constData() + _consumed, size_t(_filled - _consumed));
        _base += _consumed;
        _filled -= _consumed;
        _consumed = 0;
    }
    // Still full after the slide means that one unfinished element takes up the whole buffer.
    // Doubling makes room for it; otherwise `want` would be 0 and the scan would take that for the
    // end of input.
    if (_filled == _buf.size())
        _buf.resize(_buf.size() * 2);
    const qint64 want = std::min<qint64>(_readSize, _buf.size() - _filled);
    const qint64 got = _read(_buf.data(), _filled, _filled + want);
    if (got > 0)
        _filled += qsizetype(got);
    else
        _ended = true;
}

bool VodRowScanner::next()
{
    // Repeats the step after each refill until a row or the end comes out. The caller has to take
    // the row's values before calling again, since parseObject() clears them at its start.
    while (_state != State::finished) {
        switch (_step()) {
        case Step::row:
            return true;
        case Step::end:
            return false;
        case Step::needMore:
            _fill();
            break;
        }
    }
    return false;
}

qsizetype VodRowScanner::skipBlanks(qsizetype p) const
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(_buf.constData());
    while (p < _filled && isBlank(b[p]))
        ++p;
    return p;
}

VodRowScanner::Step VodRowScanner::_step()
{
    // Fetched anew in each step because _fill() may move or reallocate the buffer between steps.
    const char* b = _buf.constData();
    auto more = [this]() {
        // Wanting more after the reader has reported its end means the JSON was cut off.
        if (_ended)
            bail("truncated");
        return Step::needMore;
    };
    qsizetype p = _consumed;
    switch (_state) {
    case State::finished:
        return Step::end;
    case State::beforeArray: {
        p = skipBlanks(p);
        _consumed = p;
        if (p >= _filled)
            return more();
        if (b[p] != '[')
            bail("not-array");
        // _consumed stays on the '[' until the first row is complete, so a retry in this state
        // finds the bracket again.
        ++p;
        p = skipBlanks(p);
        if (p >= _filled)
            return more();
        // An empty list is a bail, not a scan with zero rows.
        if (b[p] == ']')
            bail("empty-array");
        break;
    }
    case State::afterElement: {
        p = skipBlanks(p);
        _consumed = p;
        if (p >= _filled)
            return more();
        if (b[p] == ']') {
            _consumed = p + 1;
            _state = State::afterClose;
            // Goes one level deep at most, as the afterClose state doesn't call _step() again.
            return _step();
        }
        if (b[p] != ',')
            bail("expected-comma");
        // The comma isn't marked as consumed yet; if the next element is incomplete, the retry
        // starts at the comma in the same state.
        p = skipBlanks(p + 1);
        if (p >= _filled)
            return more();
        if (b[p] == ']')
            bail("trailing-comma");
        break;
    }
    case State::afterClose: {
        p = skipBlanks(p);
        _consumed = p;
        // The input counts as finished only when nothing but blanks follows the ']' up to its real
        // end. A bail can therefore still come after the last row was handed out.
        if (p < _filled)
            bail("trailing-data");
        if (_ended) {
            _state = State::finished;
            return Step::end;
        }
        return Step::needMore;
    }
    }
    // Both element states arrive here with p on the first byte of an element.
    if (b[p] != '{')
        bail("non-object-element");
    // On -1 neither _consumed nor _state has changed, so the next step parses this element from
    // its start.
    const qsizetype end = parseObject(p);
    if (end < 0)
        return more();
    _state = State::afterElement;
    _consumed = end;
    ++_rows;
    return Step::row;
}

qsizetype VodRowScanner::parseObject(qsizetype p)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(_buf.constData());
    // Clears values left by the previous row or by an attempt that ran out of bytes. Without it, a
    // key missing from this row would show an old value.
    resetRow();
    // _rows grows only after a complete object, so a retried first element is still checked as the
    // first.
    const bool firstRow = _rows == 0;
    bool evName = false, evId = false;
    bool firstMember = true;
    ++p;
    for (;;) {
        p = skipBlanks(p);
        if (p >= _filled)
            return -1;
        if (b[p] == '}') {
            // {"name":"A","stream_id":5} passes; an empty object or one with just a name bails,
            // which stops lists of something else at their first element.
            if (firstRow && !(evName && evId))
                bail("first-row-not-channel");
            return p + 1;
        }
        if (!firstMember) {
            if (b[p] != ',')
                bail("expected-comma-in-object");
            p = skipBlanks(p + 1);
            if (p >= _filled)
                return -1;
        }
        // Also catches a comma before '}', because the closing brace is accepted only ahead of the
        // comma test.
        if (b[p] != '"')
            bail("expected-key");
        const qsizetype k0 = p + 1;
        qsizetype q = k0;
        for (;;) {
            if (q >= _filled)
                return -1;
            const unsigned char c = b[q];
            if (c == '"')
                break;
            if (c < 0x20 || c == '\\' || c >= 0x80)
                bail("odd-key");
            ++q;
        }
        const char* key = reinterpret_cast<const char*>(b + k0);
        const qsizetype keyLen = q - k0;
        const int slot = _schema.slotOf(key, keyLen);
        if (firstRow) {
            // The list's first element must look like an item: a name and
            // something that identifies or plays it.
            if (containsLower(key, keyLen, "name"))
                evName = true;
            if (containsLower(key, keyLen, "id") || containsLower(key, keyLen, "stream") ||
                (keyLen == 3 && std::memcmp(key, "url", 3) == 0) ||
                (keyLen == 13 && std::memcmp(key, "direct_source", 13) == 0))
                evId = true;
        }
        p = skipBlanks(q + 1);
        if (p >= _filled)
            return -1;
        if (b[p] != ':')
            bail("expected-colon");
        p = skipBlanks(p + 1);
        if (p >= _filled)
            return -1;
        const unsigned char c = b[p];
        if (c == '"') {
            const qsizetype e = scanString(p + 1);
            if (e < 0)
                return -1;
            if (slot) {
                // e is one past the closing quote, so e - 1 is the end of the content. This must
                // run before another scanString(), which overwrites the flags decodeString()
                // relies on. When a key occurs twice, the later value wins.
                slotRef(slot) = decodeString(p + 1, e - 1);
            } else if (_strHigh && !isStrictUtf8(reinterpret_cast<const char*>(b + p + 1), e - 1 - (p + 1))) {
                bail("invalid-utf8");
            }
            p = e;
        } else if (c == '-' || isDigit(c)) {
            const qsizetype e = skipNumber(p);
            if (e < 0)
                return -1;
            // A wanted number is kept as its digits, with no numeric conversion that could round
            // it: 12345 becomes "12345". A sign, fraction, exponent or more than maxDigits
            // characters bails.
            if (slot) {
                if (e - p > _schema.maxDigits)
                    bail("odd-number");
                for (qsizetype i = p; i < e; ++i)
                    if (!isDigit(b[i]))
                        bail("odd-number");
                slotRef(slot) = QString::fromLatin1(reinterpret_cast<const char*>(b + p), e - p);
            }
            p = e;
        } else if (c == '[' || c == '{') {
            // A wanted key has room for plain text only, so an array or object there is refused,
            // while under other keys it is checked and skipped.
            if (slot)
                bail("nested-wanted-value");
            const qsizetype e = skipNested(p);
            if (e < 0)
                return -1;
            p = e;
        } else if (c == 't' || c == 'f' || c == 'n') {
            const char* lit = c == 't' ? "true" : c == 'f' ? "false" : "null";
            const int len = c == 'f' ? 5 : 4;
            const qsizetype e = matchLiteral(p, lit, len);
            if (e < 0)
                return -1;
            if (slot) {
                // null clears the slot, even one filled by an earlier duplicate key. true and
                // false do the same unless the schema asks for them as text.
                if (c == 'n' || !_schema.literalsAsText)
                    slotRef(slot).reset();
                else
                    slotRef(slot) = QString::fromLatin1(lit, len);
            }
            p = e;
        } else {
            bail("unexpected-value");
        }
        firstMember = false;
    }
}

qsizetype VodRowScanner::scanString(qsizetype p)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(_buf.constData());
    // The two flags describe the string scanned last; callers read them to choose the decoding
    // path and to decide whether a UTF-8 check is needed.
    _strEscapes = false;
    _strHigh = false;
    for (;;) {
        while (p < _filled && !kStops.stop[b[p]])
            ++p;
        if (p >= _filled)
            return -1;
        const unsigned char c = b[p];
        if (c == '"')
            return p + 1;
        if (c == '\\') {
            if (p + 1 >= _filled)
                return -1;
            // An escape is stepped over as a unit, so the quote in \" doesn't end the string. An
            // escape cut by the end of the buffer returns -1 and is read again later.
            const unsigned char e = b[p + 1];
            _strEscapes = true;
            if (e == '"' || e == '/' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
                p += 2;
            } else if (e == 'u') {
                for (int k = 2; k < 6; ++k) {
                    if (p + k >= _filled)
                        return -1;
                    if (hexValue(b[p + k]) < 0)
                        bail("bad-unicode-escape");
                }
                p += 6;
            } else {
                bail("bad-escape");
            }
        } else if (c < 0x20) {
            bail("control-char");
        } else {
            // Only noted here; whether the bytes form valid UTF-8 is tested by the caller once the
            // string's end is known.
            _strHigh = true;
            ++p;
        }
    }
}

QString VodRowScanner::decodeString(qsizetype start, qsizetype end)
{
    const char* raw = _buf.constData() + start;
    const qsizetype n = end - start;
    // Without escapes or high bytes the content is plain ASCII, for which Latin-1 gives the same
    // text and needs no second pass.
    if (!_strEscapes && !_strHigh)
        return QString::fromLatin1(raw, n);
    // Must come before the loop, which reads continuation bytes without bounds checks and counts
    // on whole sequences.
    if (_strHigh && !isStrictUtf8(raw, n))
        bail("invalid-utf8");
    if (_scratch.size() < n)
        _scratch.resize(2 * n);
    char16_t* out = _scratch.data();
    qsizetype w = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(raw);
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c == '\\') {
            const unsigned char e = s[i + 1];
            switch (e) {
            case 'b': out[w++] = 0x08; i += 2; break;
            case 'f': out[w++] = 0x0C; i += 2; break;
            case 'n': out[w++] = 0x0A; i += 2; break;
            case 'r': out[w++] = 0x0D; i += 2; break;
            case 't': out[w++] = 0x09; i += 2; break;
            case 'u':
                out[w++] = char16_t((hexValue(s[i + 2]) << 12) | (hexValue(s[i + 3]) << 8) | (hexValue(s[i + 4]) << 4) |
                                    hexValue(s[i + 5]));
                i += 6;
                break;
            // The quote, slash and backslash stand for themselves; scanString() has let no other
            // escape through.
            default: out[w++] = e; i += 2; break;
            }
        } else if (c < 0x80) {
            out[w++] = char16_t(c);
            ++i;
        } else if (c < 0xE0) {
            out[w++] = char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (c < 0xF0) {
            out[w++] = char16_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            // Above U+FFFF the code point becomes a surrogate pair. F0 9F 98 80 gives 0x1F600;
            // less 0x10000 that is 0xF600, whose upper bits give D83D and whose lower ten bits
            // give DE00.
            const char32_t cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            out[w++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out[w++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            i += 4;
        }
    }
    return QString(reinterpret_cast<const QChar*>(out), w);
}

qsizetype VodRowScanner::skipNumber(qsizetype p) const
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(_buf.constData());
    qsizetype q = p;
    if (b[q] == '-')
        ++q;
    if (q >= _filled)
        return -1;
    // After a leading zero no further digit is taken, so 01 fails the end-of-value test below, as
    // JSON demands.
    if (b[q] == '0') {
        ++q;
    } else if (b[q] >= '1' && b[q] <= '9') {
        while (q < _filled && isDigit(b[q]))
            ++q;
    } else {
        bail("bad-number");
    }
    // Digits that reach the end of the buffer may go on in the next read: "12" could be the start
    // of "123". The number is accepted only once the byte after it is visible.
    if (q >= _filled)
        return -1;
    if (b[q] == '.') {
        ++q;
        if (q >= _filled)
            return -1;
        if (!isDigit(b[q]))
            bail("bad-number");
        while (q < _filled && isDigit(b[q]))
            ++q;
        if (q >= _filled)
            return -1;
    }
    if (b[q] == 'e' || b[q] == 'E') {
        ++q;
        if (q >= _filled)
            return -1;
        if (b[q] == '+' || b[q] == '-')
            ++q;
        if (q >= _filled)
            return -1;
        if (!isDigit(b[q]))
            bail("bad-number");
        while (q < _filled && isDigit(b[q]))
            ++q;
        if (q >= _filled)
            return -1;
    }
    if (!isEndOfValue(b[q]))
        bail("bad-number");
    return q;
}

qsizetype VodRowScanner::matchLiteral(qsizetype p, const char* lit, int len) const
{
    const char* b = _buf.constData();
    // The byte after the word is needed too, hence >= and not >. The part already present is
    // compared first, so a wrong word bails at once and doesn't wait for more input.
    if (p + len >= _filled) {
        const qsizetype have = std::min<qsizetype>(_filled - p, len);
        if (std::memcmp(b + p, lit, size_t(have)) != 0)
            bail("bad-literal");
        return -1;
    }
    if (std::memcmp(b + p, lit, size_t(len)) != 0 || !isEndOfValue(static_cast<unsigned char>(b[p + len])))
        bail("bad-literal");
    return p + len;
}

qsizetype VodRowScanner::skipNested(qsizetype p)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(_buf.constData());
    // What may come next. The OrClose forms apply right after an opening bracket; after a comma
    // the plain forms are used, so [] passes and [1,] bails.
    enum class Want { valueOrClose, keyOrClose, key, colon, value, commaOrClose };
    // Holds the open brackets, innermost last, in place of recursion; depth is capped so that
    // hostile nesting can't overrun it.
    char stack[kMaxDepth];
    int depth = 0;
    Want want;
    auto open = [&](unsigned char c) {
        if (depth >= kMaxDepth)
            bail("too-deep");
        stack[depth++] = char(c);
        want = c == '[' ? Want::valueOrClose : Want::keyOrClose;
    };
    open(b[p]);
    ++p;
    for (;;) {
        while (p < _filled && isBlank(b[p]))
            ++p;
        if (p >= _filled)
            return -1;
        const unsigned char c = b[p];
        // Pops the innermost bracket after checking that it matches c, and answers true when the
        // outermost one has closed, at which point p is just past the value.
        auto close = [&]() -> bool {
            const char top = stack[depth - 1];
            if ((c == ']' && top != '[') || (c == '}' && top != '{'))
                bail("bad-nested");
            --depth;
            ++p;
            want = Want::commaOrClose;
            return depth == 0;
        };
        switch (want) {
        case Want::valueOrClose:
        case Want::value:
            if (want == Want::valueOrClose && c == ']') {
                if (close())
                    return p;
                break;
            }
            if (c == '"') {
                const qsizetype e = scanString(p + 1);
                if (e < 0)
                    return -1;
                // Skipped text has to be valid UTF-8 as well, so bad bytes bail whether or not
                // their key is wanted.
                if (_strHigh && !isStrictUtf8(reinterpret_cast<const char*>(b + p + 1), e - 1 - (p + 1)))
                    bail("invalid-utf8");
                p = e;
                want = Want::commaOrClose;
            } else if (c == '-' || isDigit(c)) {
                const qsizetype e = skipNumber(p);
                if (e < 0)
                    return -1;
                p = e;
                want = Want::commaOrClose;
            } else if (c == 't' || c == 'f' || c == 'n') {
                const qsizetype e = matchLiteral(p, c == 't' ? "true" : c == 'f' ? "false" : "null", c == 'f' ? 5 : 4);
                if (e < 0)
                    return -1;
                p = e;
                want = Want::commaOrClose;
            } else if (c == '[' || c == '{') {
                open(c);
                ++p;
            } else {
                bail("bad-nested");
            }
            break;
        case Want::keyOrClose:
        case Want::key:
            if (want == Want::keyOrClose && c == '}') {
                if (close())
                    return p;
                break;
            }
            if (c != '"')
                bail("bad-nested");
            {
                const qsizetype e = scanString(p + 1);
                if (e < 0)
                    return -1;
                if (_strHigh && !isStrictUtf8(reinterpret_cast<const char*>(b + p + 1), e - 1 - (p + 1)))
                    bail("invalid-utf8");
                p = e;
            }
            want = Want::colon;
            break;
        case Want::colon:
            if (c != ':')
                bail("bad-nested");
            ++p;
            want = Want::value;
            break;
        case Want::commaOrClose:
            if (c == ',') {
                ++p;
                // The enclosing bracket decides: in {"a":[1,2]} the comma sits inside '[' and asks
                // for a value, whereas a comma directly inside '{' asks for a key.
                want = stack[depth - 1] == '[' ? Want::value : Want::key;
            } else if (c == ']' || c == '}') {
                if (close())
                    return p;
            } else {
                bail("bad-nested");
            }
            break;
        }
    }
}
