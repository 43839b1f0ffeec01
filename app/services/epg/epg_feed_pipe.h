#pragma once

#include "services/epg/gzip_stream.h"
#include "services/epg/xmltv_scanner.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

// A guide download that must stop with a reason ("notxml", "io").
class EpgAbort : public std::runtime_error {
public:
    explicit EpgAbort(const char* reason) : std::runtime_error(reason) {}
    QString reason() const { return QString::fromLatin1(what()); }
};

// Between the HTTP body and the scanner: decides between gzip, zlib and
// plain bytes, checks that the decoded bytes are an XMLTV document before
// any reaches the scanner, and checks the end of the stream. Holds only
// small bounded buffers.
class EpgFeedPipe {
public:
    // `plainNeedsEnd`: a plain body with neither a declared length nor
    // chunked framing must end with the closing tv tag.
    EpgFeedPipe(XmltvScanner& scanner, const QString& contentEncoding, bool plainNeedsEnd = false);

    // Throws EpgAbort; bad compressed data throws EpgAbort("io").
    void add(const QByteArray& chunk);
    void close();

    qint64 decoded() const { return _decoded; }
    bool confirmed() const { return _confirmed; }

    // 1: an XMLTV document, 0: not one, -1: undecided.
    static int sniffXml(const QByteArray& bytes, bool final);
    static qsizetype findTv(const QByteArray& bytes, qsizetype from);

private:
    void decideFormat(const QByteArray& head);
    void feed(const QByteArray& bytes);
    void keepTail(const QByteArray& bytes);
    void onDecoded(const char* data, qsizetype n);
    void noteDecodedTail(const char* data, qsizetype n);
    bool decodedTailEndsWithTv() const;
    void checkGzipTrailer();

    XmltvScanner& _scanner;
    bool _gzipHeader = false;
    bool _deflateHeader = false;
    bool _plainNeedsEnd = false;
    std::unique_ptr<GzipStreamDecoder> _decoder;
    bool _decided = false;
    bool _gzipMagic = false;
    QByteArray _head;
    QByteArray _sniff;
    QByteArray _rawTail;
    char _tail[64];
    int _tailFill = 0;
    bool _confirmed = false;
    qint64 _decoded = 0;
};
