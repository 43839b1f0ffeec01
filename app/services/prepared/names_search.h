#pragma once

#include "services/prepared/prepared_store_reader.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <QCoroTask>

#include <memory>
#include <optional>

// The hits of one names-index search: tier 0 (the name starts with the
// query words in order), then tier 1 (every query word starts a word), then
// tier 2 (the words occur inside words); each tier in ordinal order.
struct SearchHits {
    QVector<quint32> ordinals;
    QVector<quint32> categories;
    qint64 total = 0;
    qint64 t0 = 0;
    qint64 t1 = 0;
    static const std::shared_ptr<const SearchHits>& empty();
    bool operator==(const SearchHits&) const = default;
};

// Searches the key area for the tokens (search keys of the query). `mask`
// holds one byte per category ordinal (non-zero: excluded), `category` the
// only wanted category ordinal.
std::shared_ptr<const SearchHits> searchNamesTokens(const NamesIndex& index, const QStringList& tokens,
                                                    const QByteArray* mask, bool hideArabic, int maxHits,
                                                    std::optional<quint32> category = std::nullopt);
// Each tier reordered by the records' provider positions.
std::shared_ptr<const SearchHits> reorderHitsByProvider(const std::shared_ptr<const SearchHits>& hits,
                                                        const QVector<quint32>& providerPosition);
// True when the names file's header matches the record count and data size.
QCoro::Task<bool> namesIndexIsCurrent(QString path, qint64 count, qint64 dataBytes);
bool namesIndexIsCurrentSync(const QString& path, qint64 count, qint64 dataBytes);
// First offset of `token` wholly inside [start, end) of `bytes`, or -1.
qint64 _indexIn(const QByteArray& bytes, const QByteArray& token, qint64 start, qint64 end);
