#pragma once

// Builds a names index by hand for the search and Arabic-flag tests.

#include "services/prepared/prepared_store_reader.h"
#include "utils/search_keys.h"

#include <QStringList>
#include <QVector>

namespace olvotest {

// A names index over `names`, record i in category cats[i] (or none).
inline NamesIndex indexOf(const QStringList& names, const QVector<quint32>& cats = {})
{
    NamesIndex idx;
    idx.count = quint32(names.size());
    for (int i = 0; i < names.size(); ++i) {
        idx.keys += ' ' + normalizeSearchKey(names.at(i)).toUtf8();
        idx.ends.append(quint32(idx.keys.size()));
        idx.catOf.append(cats.isEmpty() ? 0u : cats.at(i));
    }
    return idx;
}

} // namespace olvotest
