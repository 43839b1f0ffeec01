#pragma once

// Helpers for the catalogue storage tests: item builders, a log recorder
// and raw queries on the database thread.

#include "models/channel.h"
#include "services/catalog_database.h"
#include "services/sqlite_db.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cattest {

inline Channel item(const QString& id, const QString& name, const QString& url, const QString& group = QString(),
                    std::optional<QString> logo = std::nullopt, std::optional<QString> tvg = std::nullopt,
                    const QString& type = QStringLiteral("live"))
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = url;
    c.groupTitle = group;
    c.logoUrl = std::move(logo);
    c.tvgId = std::move(tvg);
    c.type = type;
    return c;
}

// Items named "<prefix><i>" with URLs "http://h/<prefix><i>".
inline QList<Channel> numbered(int n, const QString& prefix = QStringLiteral("ch"), const QString& group = QStringLiteral("G"))
{
    QList<Channel> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(item(QString::number(i), prefix + QString::number(i), QStringLiteral("http://h/") + prefix + QString::number(i), group));
    return out;
}

inline QStringList names(const QList<Channel>& items)
{
    QStringList out;
    for (const Channel& c : items)
        out.append(c.name);
    return out;
}

// Every log line written while it lives, from any thread.
using LogRecorder = olvotest::LogCapture;

// Runs `sql` on the database thread and returns every row as texts ("NULL"
// for NULL).
inline QList<QStringList> rawRows(CatalogDatabase& db, const QString& sql)
{
    QList<QStringList> rows;
    olvotest::run(db.withConnection([&rows, sql](SqliteDb& conn) {
        SqliteStatement st = conn.prepare(sql);
        while (st.step()) {
            QStringList row;
            for (int i = 0; i < st.columnCount(); ++i)
                row.append(st.isNull(i) ? QStringLiteral("NULL") : st.text(i));
            rows.append(row);
        }
    }));
    return rows;
}

inline void rawExec(CatalogDatabase& db, const QString& sql)
{
    olvotest::run(db.withConnection([sql](SqliteDb& conn) { conn.exec(sql); }));
}

} // namespace cattest
