/*
 * Decompresses gzip or zlib data through zlib's inflate, fed in chunks of varying size. The
 * constructor sets up the zlib stream and a fixed output buffer, feed() runs inflate and passes
 * each filled part of that buffer to the sink, and finish() tells whether the input stopped on a
 * member boundary. Flags carry the state between feed() calls: a failure is permanent, and a
 * member's end may fall between two chunks.
 */
#include "services/epg/gzip_stream.h"

#include <zlib.h>

struct GzipStreamDecoder::State {
    z_stream s{};
    bool open = false;
};

namespace {
// zlib takes the container type from the window bits: 15 alone expects a zlib header, adding 16
// expects gzip, and adding 32 accepts either one by its header.
int windowBitsFor(GzipStreamDecoder::Format f)
{
    switch (f) {
    case GzipStreamDecoder::Format::gzip:
        return 15 + 16;
    case GzipStreamDecoder::Format::zlib:
        return 15;
    case GzipStreamDecoder::Format::autoDetect:
        break;
    }
    return 15 + 32;
}
} // namespace

GzipStreamDecoder::GzipStreamDecoder(Format format, qsizetype outChunk)
    : _z(std::make_unique<State>()), _format(format), _out(std::max<qsizetype>(outChunk, 1024), Qt::Uninitialized)
{
    if (inflateInit2(&_z->s, windowBitsFor(format)) != Z_OK) {
        _failed = true;
        _error = QStringLiteral("zlib initialisation failed");
        return;
    }
    _z->open = true;
}

GzipStreamDecoder::~GzipStreamDecoder()
{
    // inflateEnd may only follow a successful inflateInit2, so a decoder whose constructor failed
    // skips it.
    if (_z->open)
        inflateEnd(&_z->s);
}

bool GzipStreamDecoder::feed(const char* data, qsizetype n, const Sink& sink)
{
    if (_failed)
        return false;
    if (n <= 0)
        return true;
    z_stream& s = _z->s;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    s.avail_in = uInt(n);
    _sawInput = true;
    if (_trailing)
        return true;
    for (;;) {
        if (_streamEnded) {
            if (s.avail_in == 0)
                break;
            // Another gzip member follows the one that ended, or trailing
            // bytes that end the stream.
            const auto* in = reinterpret_cast<const unsigned char*>(s.next_in);
            if (!_heldMagic && in[0] != 0x1f) {
                _trailing = true;
                return true;
            }
            if (!_heldMagic && s.avail_in == 1) {
                _heldMagic = true; // the second magic byte comes with the next chunk
                return true;
            }
            const unsigned char second = _heldMagic ? in[0] : in[1];
            if (second != 0x8b) {
                _trailing = true;
                return true;
            }
            inflateReset(&s);
            _streamEnded = false;
            if (_heldMagic) {
                _heldMagic = false;
                // The held byte belonged to an earlier chunk that the caller may have freed since,
                // so it is replayed from a static copy.
                static const Bytef magic = 0x1f;
                // Feed the held first magic byte ahead of this chunk.
                Bytef* rest = s.next_in;
                const uInt restLen = s.avail_in;
                s.next_in = const_cast<Bytef*>(&magic);
                s.avail_in = 1;
                s.next_out = reinterpret_cast<Bytef*>(_out.data());
                s.avail_out = uInt(_out.size());
                const int rc = inflate(&s, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_BUF_ERROR) {
                    _failed = true;
                    _error = QString::fromLatin1(s.msg ? s.msg : "data error");
                    return false;
                }
                s.next_in = rest;
                s.avail_in = restLen;
            }
        }
        s.next_out = reinterpret_cast<Bytef*>(_out.data());
        s.avail_out = uInt(_out.size());
        const int rc = inflate(&s, Z_NO_FLUSH);
        const qsizetype produced = _out.size() - qsizetype(s.avail_out);
        if (produced > 0) {
            _decoded += produced;
            // The sink gets a view of the shared output buffer, which the next round overwrites,
            // so it must use or copy the bytes before it returns.
            sink(_out.constData(), produced);
        }
        if (rc == Z_STREAM_END) {
            _streamEnded = true;
            if (_format == Format::zlib)
                return true; // a zlib stream has one member; trailing bytes are ignored
            continue;
        }
        if (rc == Z_BUF_ERROR)
            break; // needs more input
        if (rc != Z_OK) {
            _failed = true;
            _error = QString::fromLatin1(s.msg ? s.msg : "data error");
            return false;
        }
        // Input used up with room left in the buffer means inflate has nothing more to give. A
        // full buffer needs another round even without input, because decoded bytes may still wait
        // inside zlib.
        if (s.avail_in == 0 && s.avail_out != 0)
            break;
    }
    return true;
}

bool GzipStreamDecoder::finish()
{
    if (_failed)
        return false;
    return _sawInput && _streamEnded;
}
