#pragma once

#include "services/epg/xmltv_text.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The channels a scan keeps: the live catalogue's tvg-ids and cleaned names.
struct ScanFilter {
    QStringList tvgIds;
    QStringList names;

    // Builds the four lookup sets once; a second call does nothing.
    void _prepare();
    // True when no id is a real tvg-id and no name is non-empty.
    bool isEmpty() const;

    QSet<QString> exactIds;
    QSet<QString> lowerIds;
    QSet<QString> idKeys;
    QSet<QString> nameKeys;
    bool prepared = false;
};

struct ScanOptions {
    qint64 nowMs = 0;
    qint64 backMs = 7'200'000;
    qint64 aheadMs = 129'600'000;
    int maxPerChannel = 120;
    ScanFilter filter;
    QString source;
    int maxTitleBytes = 400;
    int maxDescChars = 160;
};

struct ScanResult {
    QByteArray bytes; // the guide store image
    int channelCount = 0;
    int programmeCount = 0;
    qint64 xmlBytes = 0;
};

// Misuse of a scanner (add after finish, a second finish).
class XmltvStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Turns an XMLTV guide arriving in chunks into a guide store image in one
// pass: a byte scanner (no XML parser, no document), keeping only wanted
// channels inside the time window, with capped one-line texts. Memory
// follows the result: the input buffer holds only the element not yet
// complete, and each channel holds at most maxPerChannel programmes.
class XmltvScanner {
public:
    explicit XmltvScanner(ScanOptions options);
    ~XmltvScanner();
    XmltvScanner(const XmltvScanner&) = delete;
    XmltvScanner& operator=(const XmltvScanner&) = delete;

    void add(const char* data, qsizetype n);
    void add(const QByteArray& chunk) { add(chunk.constData(), chunk.size()); }
    ScanResult finish(qint64 wireBytes);

    // Input bytes held for an element not yet complete.
    qsizetype heldBytes() const { return _end - _start; }
    qsizetype bufferCapacity() const { return _cap; }
    // Bytes allocated for the title and description pools.
    qint64 poolBytes() const;
    // Programmes currently kept.
    qsizetype keptProgrammes() const { return qsizetype(_colStart.size()); }
    bool gaveUp() const { return _gaveUp; }
    qint64 wastedBytes() const { return _wasted; }

    class Sink;

private:
    struct Chan {
        QString id;
        bool wanted = false;
        int index = -1;
        std::vector<quint32> heap; // kept rows, the latest (by start, arrival) on top
    };
    struct TagWalk {
        qsizetype pos = 0;
        char quote = 0;
        bool broken = false;
    };
    struct Attrs {
        qsizetype start[4];
        qsizetype end[4];
    };
    // Progress of the element waiting for more input (stream offsets).
    struct Pending {
        qint64 at = -1;
        int phase = 0; // 1: looking for the tag end, 2: looking for the closing tag
        qint64 walkPos = 0;
        char quote = 0;
        bool broken = false;
        qint64 gt = 0;
        qint64 searchPos = 0;
        qint64 startS = 0;
        qint64 stopS = 0;
        int chan = -1;
        qint64 idStart = -1;
        qint64 idEnd = -1;
    };

    void process(bool final);
    std::optional<qsizetype> openTagEnd(qsizetype a, qsizetype b, bool final, qsizetype skip, qsizetype& gt);
    std::optional<qsizetype> closeTag(qsizetype b, bool final, const char* name, int len, qsizetype& close);
    qsizetype programme(qsizetype a, qsizetype b, bool final);
    qsizetype channelEl(qsizetype a, qsizetype b, bool final);
    void keep(Chan& ch, qint64 startS, qint64 stopS, qsizetype bodyStart, qsizetype bodyEnd);
    void declare(qsizetype idStart, qsizetype idEnd, qsizetype bodyStart, qsizetype bodyEnd);
    bool wantCid(const QString& id) const;
    int chanFor(qsizetype s, qsizetype e);
    QString idString(qsizetype s, qsizetype e) const;
    bool nameAt(qsizetype pos, const char* name, int len, qsizetype limit) const;
    qsizetype tagEnd(qsizetype from, qsizetype limit, bool fallback, TagWalk& walk) const;
    qsizetype plainGt(qsizetype from, qsizetype limit) const;
    qsizetype findClose(qsizetype from, qsizetype limit, const char* name, int len, qsizetype* resume);
    void parseAttrs(qsizetype from, qsizetype to, Attrs& out) const;
    void waste(qint64 n);
    void maybeCompact();
    ScanResult encode(qint64 wireBytes);

    ScanOptions _o;
    qint64 _windowStartMs = 0;
    qint64 _windowEndMs = 0;

    std::unique_ptr<char[]> _buf;
    qsizetype _cap = 0;
    qsizetype _start = 0;
    qsizetype _end = 0;
    qint64 _base = 0; // stream offset of _buf[0]
    qint64 _fed = 0;
    qint64 _wasted = 0;
    bool _finished = false;
    bool _gaveUp = false;
    qsizetype _closeEnd = 0;
    Pending _pending;

    QHash<QString, int> _chanMap;
    std::vector<Chan> _chans;
    std::vector<int> _outChans;
    QSet<QString> _declared;
    QHash<QString, QString> _aliasMap;
    QStringList _aliasOrder;
    QHash<QString, QString> _nameMap;
    QStringList _nameOrder;

    std::vector<quint32> _colStart, _colStop, _colTitle, _colDesc, _colChan;
    std::vector<quint64> _colSeq;
    quint64 _seq = 0;
    std::unique_ptr<Sink> _titles;
    std::unique_ptr<Sink> _descs;

    xmltv::TextCleaner _cleaner;
    char _nameScratch[1024];
    char _lastCid[512];
    int _lastCidLen = -1;
    int _lastChan = -1;
};
