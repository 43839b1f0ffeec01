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
};

} // namespace browser_parts
