/*
 * Shared helpers for the guide tests: they load fixtures, run XML through XmltvScanner in chosen
 * pieces, and list or reseal the results. The fixed clock and filter in fixtureOptions keep scans
 * repeatable.
 */
#pragma once

#include "services/epg/epg_store.h"
#include "services/epg/xmltv_scanner.h"

#include <QFile>
#include <QtEndian>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Declared in QString's own namespace so that GoogleTest finds it by argument-dependent lookup and
// prints readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace epgtest {

// 2024-06-15 12:00:00 UTC.
inline constexpr qint64 kNowMs = 1'718'452'800'000;

inline QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(OLVO_SOURCE_DIR "/tests/fixtures/xmltv/") + QString::fromLatin1(name));
    // ADD_FAILURE does not stop the test; the unopened file then reads as empty.
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return f.readAll();
}

// The catalogue the fixtures are written against.
inline ScanOptions fixtureOptions()
{
    ScanOptions o;
    o.nowMs = kNowMs;
    o.source = QStringLiteral("provider-1");
    o.filter.tvgIds = {QStringLiteral("one.uk"), QStringLiteral("two.de"), QStringLiteral("m3u_7")};
    o.filter.names = {QStringLiteral("City One"), QStringLiteral("Sport 3")};
    return o;
}

inline ScanResult scanChunks(const QByteArray& xml, const ScanOptions& o, const QList<qsizetype>& cuts = {},
                             qint64 wire = 0)
{
    XmltvScanner s(o);
    qsizetype at = 0;
    // Cuts are absolute offsets in ascending order: {3} on ten bytes feeds 3, then 7. Repeated
    // cuts, 0 or the full size feed an empty piece.
    for (qsizetype cut : cuts) {
        s.add(xml.constData() + at, cut - at);
        at = cut;
    }
    s.add(xml.constData() + at, xml.size() - at);
    return s.finish(wire);
}

inline QStringList titles(const EpgStore& store, int channel)
{
    QStringList out;
    for (const EpgEntry& e : store.scheduleOf(channel))
        out << e.title;
    return out;
}

// Recomputes the trailer after a test changed a field, so the later checks
// of the reader are reached.
inline void reseal(QByteArray& image)
{
    // The sums cover everything before the trailer, so reseal must follow the last change.
    const qint64 bodyLen = image.size() - EkvLayout::kTrailerLen;
    const auto [s1, s2] = EkvLayout::_sums(image.constData(), bodyLen);
    qToLittleEndian<quint64>(s1, image.data() + bodyLen);
    qToLittleEndian<quint64>(s2, image.data() + bodyLen + 8);
}

} // namespace epgtest
