#pragma once

#include "models/channel.h"

#include <QMetaType>
#include <QString>

#include <optional>

// What a native player screen hands back to the router when it closes.
struct Media3ExitResult {
    // How the screen ended.
    static inline const QString kBack = QStringLiteral("back");
    static inline const QString kUnavailable = QStringLiteral("unavailable");
    static inline const QString kFallback = QStringLiteral("fallback");
    static inline const QString kRelock = QStringLiteral("relock");
    static inline const QString kStandard = QStringLiteral("standard");

    Channel channel;
    int zapIndex = 0;
    bool useStandard = false;
    // One of the reasons above.
    QString reason = kBack;
    std::optional<QString> fallbackReason;
    std::optional<bool> uhd;
    std::optional<QString> videoMime;

    // `uhd` from what the controller saw: true once it saw a UHD picture,
    // false when a decoded size is known and is not UHD, none when no
    // decoded size is known.
    static std::optional<bool> uhdFrom(bool uhdSeen, const std::optional<int>& decodedWidth,
                                       const std::optional<int>& decodedHeight)
    {
        if (uhdSeen)
            return true;
        if (decodedWidth && decodedHeight && *decodedWidth > 0 && *decodedHeight > 0)
            return false;
        return std::nullopt;
    }

    bool fellBack() const { return reason == kFallback; }
    // The router reopens the title in the standard player in these cases.
    bool openedStandard() const { return useStandard || reason == kUnavailable || reason == kFallback; }
    bool operator==(const Media3ExitResult&) const = default;
};

Q_DECLARE_METATYPE(Media3ExitResult)
