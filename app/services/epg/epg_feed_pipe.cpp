/*
 * Turns body chunks into decoded bytes and passes them to the scanner once their start looks like
 * an XMLTV document. add gathers two bytes to choose a decoder, feed decodes, and onDecoded
 * buffers the output until sniffXml gives a verdict; refused or broken data leaves as EpgAbort.
 * close has to follow the last add, because it judges the end of the stream and sniffs a still
 * undecided document one final time.
 */
#include "services/epg/epg_feed_pipe.h"

#include <QtEndian>

#include <cstring>

namespace {
bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c; }

// Folds the bytes but not the literal, so lit must be given in lower case.
bool startsFolded(const QByteArray& b, qsizetype at, const char* lit)
{
    const qsizetype n = qsizetype(std::strlen(lit));
    if (at + n > b.size())
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (lower(b[at + i]) != lit[i])
            return false;
    return true;
}
} // namespace

EpgFeedPipe::EpgFeedPipe(XmltvScanner& scanner, const QString& contentEncoding, bool plainNeedsEnd)
    : _scanner(scanner), _plainNeedsEnd(plainNeedsEnd)
{
    const QString enc = contentEncoding.toLower();
    _gzipHeader = enc.contains(QLatin1String("gzip"));
    _deflateHeader = enc.contains(QLatin1String("deflate"));
}

// Needs a delimiter after the name, so "<tvg>" is no match. A "<tv" at the very end of the buffer
// is not found until a further byte arrives.
qsizetype EpgFeedPipe::findTv(const QByteArray& b, qsizetype from)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i + 3 < b.size(); ++i) {
        if (b[i] != '<' || lower(b[i + 1]) != 't' || lower(b[i + 2]) != 'v')
            continue;
        const char c = b[i + 3];
        if (isSpace(c) || c == '/' || c == '>')
            return i;
    }
    return -1;
}

int EpgFeedPipe::sniffXml(const QByteArray& b, bool final)
{
    qsizetype i = 0;
    if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xEF && static_cast<unsigned char>(b[1]) == 0xBB
        && static_cast<unsigned char>(b[2]) == 0xBF) {
        i = 3;
    } else if (b.size() < 3 && !final) {
        // These bytes may be the start of a byte order mark, so the verdict waits for more.
        if (b.isEmpty() || static_cast<unsigned char>(b[0]) == 0xEF)
            return -1;
    }
    while (i < b.size() && isSpace(b[i]))
        ++i;
    if (i >= b.size())
        return final ? 0 : -1;
    if (b[i] != '<')
        return 0;
    const qsizetype left = b.size() - i;
    if (left >= 5 && (startsFolded(b, i, "<html") || startsFolded(b, i, "<head") || startsFolded(b, i, "<body")))
        return 0;
    if (left >= 14 && startsFolded(b, i, "<!doctype html"))
        return 0;
    if (findTv(b, i) >= 0)
        return 1;
    // Giving up at 8192 bytes without a tv tag bounds how much _sniff can gather.
    if (final || b.size() >= 8192)
        return 0;
    // Until the tv tag shows, only a declaration, comment, doctype or a tag starting with t may
    // lead: "<rss" is refused at the r.
    if (i + 1 < b.size()) {
        const char c = b[i + 1];
        if (c != '?' && c != '!' && c != 't' && c != 'T')
            return 0;
    }
    return -1;
}

void EpgFeedPipe::add(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return;
    if (_decided) {
        feed(chunk);
        return;
    }
    _head += chunk;
    if (_head.size() >= 2) {
        // The two bytes used for the decision are fed on afterwards, as the decoder needs them
        // too.
        const QByteArray head = std::exchange(_head, QByteArray());
        decideFormat(head);
        feed(head);
    }
}

void EpgFeedPipe::decideFormat(const QByteArray& head)
{
    _decided = true;
    // The magic bytes outrank the headers: a body labelled gzip that lacks them is handled as
    // plain.
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1F && static_cast<unsigned char>(head[1]) == 0x8B) {
        _gzipMagic = true;
        // 0x78 is also the letter x, so it counts as zlib only when the header names deflate and
        // not gzip.
        _decoder = std::make_unique<GzipStreamDecoder>(GzipStreamDecoder::Format::gzip);
    } else if (_deflateHeader && !_gzipHeader && !head.isEmpty() && static_cast<unsigned char>(head[0]) == 0x78) {
        _decoder = std::make_unique<GzipStreamDecoder>(GzipStreamDecoder::Format::zlib);
    }
}

void EpgFeedPipe::feed(const QByteArray& bytes)
{
    if (!_decoder) {
        onDecoded(bytes.constData(), bytes.size());
        return;
    }
    if (_gzipMagic)
        keepTail(bytes);
    if (!_decoder->feed(bytes, [this](const char* p, qsizetype n) { onDecoded(p, n); }))
        throw EpgAbort("io");
}

void EpgFeedPipe::keepTail(const QByteArray& bytes)
{
    _rawTail += bytes.size() > 128 ? bytes.right(128) : bytes;
    // Each trim leaves 128 wire bytes, more than the eight of a gzip trailer, however the chunks
    // were cut.
    if (_rawTail.size() > 256)
        _rawTail = _rawTail.right(128);
}

void EpgFeedPipe::noteDecodedTail(const char* p, qsizetype n)
{
    if (n >= 64) {
        std::memcpy(_tail, p + n - 64, 64);
        _tailFill = 64;
        return;
    }
    // With 64 bytes held and 10 new ones, the last 54 move to the front and the 10 follow. The
    // ranges can overlap, hence memmove.
    const int keep = int(std::min<qsizetype>(_tailFill, 64 - n));
    std::memmove(_tail, _tail + _tailFill - keep, size_t(keep));
    std::memcpy(_tail + keep, p, size_t(n));
    _tailFill = keep + int(n);
}

void EpgFeedPipe::onDecoded(const char* p, qsizetype n)
{
    if (n <= 0)
        return;
    _decoded += n;
    noteDecodedTail(p, n);
    if (_confirmed) {
        _scanner.add(p, n);
        return;
    }
    _sniff.append(p, n);
    const int verdict = sniffXml(_sniff, false);
    if (verdict == 0)
        throw EpgAbort("notxml");
    if (verdict == 1) {
        _confirmed = true;
        // The scanner gets everything buffered so far in one piece; later output goes to it
        // directly.
        const QByteArray all = std::exchange(_sniff, QByteArray());
        _scanner.add(all);
    }
}

bool EpgFeedPipe::decodedTailEndsWithTv() const
{
    int end = _tailFill;
    while (end > 0 && isSpace(_tail[end - 1]))
        --end;
    if (end < 5)
        return false;
    const char* t = _tail + end - 5;
    return t[0] == '<' && t[1] == '/' && lower(t[2]) == 't' && lower(t[3]) == 'v' && t[4] == '>';
}

void EpgFeedPipe::checkGzipTrailer()
{
    if (_rawTail.size() >= 8) {
        // A gzip stream ends with its uncompressed length modulo 2^32, so the decoded count is cut
        // to 32 bits as well. A mismatch is not fatal by itself: a closing tv tag at the end is
        // accepted instead.
        const quint32 isize = qFromLittleEndian<quint32>(_rawTail.constData() + _rawTail.size() - 4);
        if (isize == quint32(_decoded))
            return;
    }
    if (!decodedTailEndsWithTv())
        throw EpgAbort("io");
}

void EpgFeedPipe::close()
{
    // Reached when the whole body was shorter than two bytes; such a byte is treated as plain
    // text.
    if (!_decided) {
        _decided = true;
        const QByteArray head = std::exchange(_head, QByteArray());
        if (!head.isEmpty())
            onDecoded(head.constData(), head.size());
    }
    if (_decoder) {
        // The decoder hands out its output as it goes; an unfinished stream
        // is judged by the trailer check below.
        if (_decoder->failed())
            throw EpgAbort("io");
    }
    // A member that ended before trailing bytes was checked by zlib itself.
    if (_gzipMagic && !(_decoder && _decoder->hadTrailingBytes()))
        checkGzipTrailer();
    else if (_plainNeedsEnd && !_decoder && _decoded > 0 && !decodedTailEndsWithTv())
        throw EpgAbort("io");
    // Nothing more will come, so a document that is still undecided counts as not XML. With no
    // decoded bytes there is no throw, and the caller has to look at decoded().
    if (!_confirmed && _decoded > 0) {
        if (sniffXml(_sniff, true) != 1)
            throw EpgAbort("notxml");
        _confirmed = true;
        const QByteArray all = std::exchange(_sniff, QByteArray());
        _scanner.add(all);
    }
}
