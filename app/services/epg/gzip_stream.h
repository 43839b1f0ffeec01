#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// A streaming gzip / zlib decoder over zlib: compressed chunks in, decoded
// chunks out, with bounded memory. Concatenated gzip members decode as one
// stream; bytes after a member that do not start another one are trailing
// bytes and ignored, as gzip -d does. Used from one thread at a time.
class GzipStreamDecoder {
public:
    enum class Format { gzip, zlib, autoDetect };
    using Sink = std::function<void(const char* data, qsizetype n)>;

    explicit GzipStreamDecoder(Format format = Format::autoDetect, qsizetype outChunk = 65'536);
    ~GzipStreamDecoder();
    GzipStreamDecoder(const GzipStreamDecoder&) = delete;
    GzipStreamDecoder& operator=(const GzipStreamDecoder&) = delete;

    // Decodes a chunk and hands the output to sink piece by piece. False on a
    // data error (the decoder then stays failed).
    bool feed(const char* data, qsizetype n, const Sink& sink);
    bool feed(const QByteArray& chunk, const Sink& sink) { return feed(chunk.constData(), chunk.size(), sink); }
    // True when the input ended at the end of a stream (a complete member).
    bool finish();

    bool failed() const { return _failed; }
    // A complete member was followed by bytes that are no gzip member.
    bool hadTrailingBytes() const { return _trailing; }
    QString errorString() const { return _error; }
    qint64 decodedBytes() const { return _decoded; }

private:
    struct State;
    std::unique_ptr<State> _z;
    Format _format;
    QByteArray _out;
    bool _failed = false;
    bool _streamEnded = false;
    bool _sawInput = false;
    bool _trailing = false;
    bool _heldMagic = false; // a member ended and the next byte seen so far is 0x1f
    qint64 _decoded = 0;
    QString _error;
};
