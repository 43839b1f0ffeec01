#pragma once

// Rules of the phone browser's item cells: how many columns the content
// pane holds, the quality badge a name earns and the caption under a
// poster.

#include <QString>

#include <optional>

// Live columns: (width − 16) / 268, 1..4.
int phonePaneLiveColumns(double width);
// Poster columns: (width − 22) / 146, 3..5.
int phonePanePosterColumns(double width);
namespace phone_cells {
// The quality badge of an item name: "4K" (4K or 2160), "FHD" (FHD or
// 1080), "HD" (" HD"), "RAW", tested in this order on the upper-cased name;
// none otherwise.
std::optional<QString> phoneQualityLabel(const QString& name);
} // namespace phone_cells
using phone_cells::phoneQualityLabel;

// The caption under a poster title: year and quality joined by " · ",
// then the tag in its dimmer style (after " · " when the join is not
// empty). Nothing at all when every part is missing.
struct PhoneCaptionText {
    QString lead;     // year · quality
    QString tag;      // with its leading separator when `lead` is not empty
    bool empty() const { return lead.isEmpty() && tag.isEmpty(); }
    bool operator==(const PhoneCaptionText&) const = default;
};
PhoneCaptionText phoneCaption(const std::optional<QString>& year, const std::optional<QString>& quality,
                              const std::optional<QString>& tag);

// The letter shown on a poster or thumb without artwork: the first
// character of the cleaned, trimmed name upper-cased, "?" when empty.
QString phoneInitial(const QString& rawName);
