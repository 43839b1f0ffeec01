#pragma once

#include "services/image_caches.h"

// The filter quality of scaled posters (low: plain sampling, medium: smooth).
enum class ImageFilterQuality { low, medium };

// Decode sizes of posters and logos by poster size class.
class ImageCacheSizes {
public:
    static int posterMemWidthFor(PosterSizing sizing);
    static int logoMemPxFor(PosterSizing sizing);
    // Smooth (medium) filtering for mid and high, plain (low) otherwise.
    static bool posterSmoothFor(PosterSizing sizing);

    static int posterMemWidth() { return posterMemWidthFor(PosterTier::sizing()); }
    static int logoMemPx() { return logoMemPxFor(PosterTier::sizing()); }
    static bool posterFilterSmooth() { return posterSmoothFor(PosterTier::sizing()); }
    static ImageFilterQuality posterFilterQuality()
    {
        return posterFilterSmooth() ? ImageFilterQuality::medium : ImageFilterQuality::low;
    }
};
