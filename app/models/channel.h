#pragma once

#include <QString>

#include <optional>

// One catalogue item: a live channel, radio, movie, series or catch-up
// entry. A value object: copy it and change the copy.
struct Channel {
    QString id;
    QString name;
    QString streamUrl;
    std::optional<QString> logoUrl;
    // The category; "Uncategorized" when the source had none. A null string
    // stands for an absent category on copies and read-back rows.
    QString groupTitle;
    std::optional<QString> tvgId;
    std::optional<int> tvgChno;
    std::optional<QString> tvgProgram;
    // "live", "movie", "series", "radio" or "catchup".
    QString type = QStringLiteral("live");
    int catchupDays = 0;

    bool operator==(const Channel&) const = default;
};
