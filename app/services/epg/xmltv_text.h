#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <limits>

// Text and time helpers of the XMLTV scanner. They read byte ranges of the
// scanner's input in place and write cleaned text straight into the
// destination the scanner reserved; nothing here needs an event loop.
namespace xmltv {

// What parseSeconds returns for a value that is not an XMLTV time.
inline constexpr qint64 kInvalidTime = std::numeric_limits<qint64>::min();

// Seconds since the epoch of a proleptic Gregorian civil time. The month is
// normalised (0 is December of the year before, 13 January of the next); day,
// hour, minute and second are not range-checked and simply add.
qint64 civilSeconds(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second);

// The decimal value of the `width` digits from `index` of a value whose first
// `digitCount` bytes are digits; a position at or past digitCount reads as 0.
int digits(const char* data, qsizetype start, int digitCount, int index, int width);

// An XMLTV time ("YYYYMMDDhhmmss +hhmm", parts optional after the day) in
// seconds since the epoch, or kInvalidTime.
qint64 parseSeconds(const char* data, qsizetype start, qsizetype end);

// Cleans element content (tags, entity references, CDATA, broken UTF-8) into
// one line of valid UTF-8 under a byte cap and a character cap.
class TextCleaner {
public:
    static constexpr int kNoCharCap = 1073741824;

    // Cleans in[start, end) into dst from dstStart and returns the bytes
    // written (0 when nothing visible remains). dst must have byteCap bytes
    // of room from dstStart.
    int run(const char* in, qsizetype start, qsizetype end, char* dst, qsizetype dstStart, int byteCap, int charCap);

    static bool hasCdata(const char* in, qsizetype start, qsizetype end);
    static bool isCdataOpen(const char* in, qsizetype at, qsizetype end);
    // Writes in[start, end) to out with every CDATA section replaced by its
    // content; returns the length written (out has end - start bytes).
    static qsizetype unwrapCdata(const char* in, qsizetype start, qsizetype end, char* out);

private:
    void emitChar(char32_t cp);
    int utf8At(const char* in, qsizetype i, qsizetype end);
    qsizetype entity(const char* in, qsizetype p, qsizetype end);
    static qint64 numeric(const char* in, qsizetype from, qsizetype to);

    char* _dst = nullptr;
    qsizetype _start = 0;
    qsizetype _pos = 0;
    int _byteCap = 0;
    int _charCap = 0;
    int _chars = 0;
    bool _pendingSpace = false;
    bool _full = false;
    int _lastLen = 1;
    QByteArray _cdata; // reused for ranges that hold a CDATA section
};

} // namespace xmltv
