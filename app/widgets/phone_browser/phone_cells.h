#pragma once

// Small texts of the phone item cells.

#include <QString>

#include <optional>

namespace phone_cells {
// The quality badge of an item name: "4K" (4K or 2160), "FHD" (FHD or
// 1080), "HD" (" HD"), "RAW", tested in this order on the upper-cased name;
// none otherwise.
std::optional<QString> phoneQualityLabel(const QString& name);
} // namespace phone_cells
