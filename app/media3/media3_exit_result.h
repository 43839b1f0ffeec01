#pragma once

#include "models/channel.h"

#include <QMetaType>
#include <QString>

#include <optional>

// What a native player screen hands back to the router when it closes.
struct Media3ExitResult {
    Channel channel;
    int zapIndex = 0;
    bool useStandard = false;
    // "back", "unavailable", "fallback", "relock" or "standard".
    QString reason = QStringLiteral("back");
    std::optional<QString> fallbackReason;
    std::optional<bool> uhd;
    std::optional<QString> videoMime;

    bool fellBack() const { return reason == QLatin1String("fallback"); }
    // The router reopens the title in the standard player in these cases.
    bool openedStandard() const
    {
        return useStandard || reason == QLatin1String("unavailable") || reason == QLatin1String("fallback");
    }
    bool operator==(const Media3ExitResult&) const = default;
};

Q_DECLARE_METATYPE(Media3ExitResult)
