#pragma once

#include "services/image_caches.h"

// The channel logo cache ("olvoLogoCache": 30 days, 20,000 objects, plain
// HTTP downloads, at most 10 at a time).
class LogoCacheManager {
public:
    static DownloadCache& instance() { return ImageCaches::of(ImageCacheKind::logo); }
};
