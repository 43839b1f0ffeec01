#pragma once

// What the browser screen's state runs over in the view tests: a settings
// file and prepared stores in temporary folders, a clock and frame scheduler
// stepped by hand, the parental guard, and the section loader counting the
// prepared stores.
#include "screens/browser_screen.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_store.h"
#include "support/test_support.h"
#include "utils/channel_sort.h"
#include "services/content_order_pref.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <functional>
#include <optional>

namespace browser_parts {

// The section's size as the prepared store in `dir` records it; none when
// the store is missing.
inline QCoro::Task<std::optional<PreparedSectionInfo>> preparedInfo(QString dir, QString section)
{
    auto meta = PreparedStoreReader::readMetaSync(dir, section);
    if (!meta)
        co_return std::nullopt;
    co_return PreparedSectionInfo{int(meta->count), 1};
}

// Movies or series, `perCategory` in each category; titles cycle through
// `names`, each with its ordinal; `logoOf` gives an ordinal's picture.
inline void writeVod(const QString& dir, const QString& key, const QStringList& categories, int perCategory,
                     const QStringList& names, const std::function<QString(int)>& logoOf = {})
{
    QVector<PreparedRecord> records;
    QVector<PreparedCategory> cats;
    for (const QString& name : categories)
        cats.append({name, {}});
    for (int c = 0; c < cats.size(); ++c)
        for (int i = 0; i < perCategory; ++i) {
            PreparedRecord r;
            const int ord = int(records.size());
            r.id = QString::number(ord);
            r.name = QStringLiteral("%1 %2").arg(names.at(ord % names.size())).arg(ord);
            r.streamUrl = QStringLiteral("http://h/%1.mkv").arg(ord);
            if (logoOf)
                r.logoUrl = logoOf(ord);
            r.category = cats[c].name;
            r.type = key == QLatin1String("series") ? QStringLiteral("series") : QStringLiteral("movie");
            cats[c].ordinals.append(quint32(ord));
            records.append(r);
        }
    QVector<quint32> positions;
    for (int i = 0; i < records.size(); ++i)
        positions.append(quint32(i));
    PreparedStoreWriter::writeAll(cats, dir, {}, positions, 0, records, key, 0);
}

inline PlaylistDataPtr liveCatalog(int n, const QString& prefix = QStringLiteral("Ch"))
{
    auto data = std::make_shared<PlaylistData>();
    for (int i = 0; i < n; ++i) {
        Channel c;
        c.id = QString::number(i);
        c.name = QStringLiteral("%1 %2 %3").arg(prefix, i % 2 ? QStringLiteral("Sky Sports") : QStringLiteral("BBC News"))
                     .arg(i + 1);
        c.streamUrl = QStringLiteral("http://h/%1.ts").arg(i);
        c.groupTitle = i % 2 ? QStringLiteral("Sports") : QStringLiteral("News");
        c.type = "live";
        data->liveTv.append(c);
    }
    return data;
}

struct BrowserParts {
    olvotest::TempDir dir;
    olvotest::TempDir prepDir;
    ManualClock clock;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    ManualFrameScheduler frames;
    CatalogSectionLoader loader;
    PreparedCatalogService prepared{prepDir.path()};

    // Installs the clock, starts the guard, points the loader at the
    // prepared stores and forgets the indexes and content order of earlier
    // tests.
    void setUpParts()
    {
        Clock::install(&clock);
        guard.init();
        loader.setPreparedInfo([this](QString s) { return preparedInfo(prepDir.path(), s); });
        BrowserIndexCache::reset();
        ContentOrderPref::resetForTests();
    }
    // The screen's sources over these parts (a window 820 high at most).
    BrowserSources partsSources()
    {
        BrowserSources s;
        s.catalog = [this]() { return loader.catalog(); };
        s.loader = &loader;
        s.prepared = &prepared;
        s.guard = &guard;
        s.parental = &parental;
        s.frames = &frames;
        s.tier = DeviceTier::mid;
        s.shortestSide = [] { return 820.0; };
        return s;
    }
};

} // namespace browser_parts
