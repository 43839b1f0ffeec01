/*
 * Maps a poster size class to decode sizes for posters and logos and to the choice of smooth
 * scaling.
 */
#include "services/image_cache_sizes.h"

int ImageCacheSizes::posterMemWidthFor(PosterSizing sizing)
{
    switch (sizing) {
    case PosterSizing::weak: return 240;
    case PosterSizing::low: return 342;
    case PosterSizing::mid: return 400;
    default: return 480;
    }
}

int ImageCacheSizes::logoMemPxFor(PosterSizing sizing)
{
    switch (sizing) {
    case PosterSizing::weak: return 96;
    case PosterSizing::low: return 128;
    default: return 192;
    }
}

// Relies on PosterSizing declaring its values from small to large.
bool ImageCacheSizes::posterSmoothFor(PosterSizing sizing) { return sizing >= PosterSizing::mid; }
