#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One catalogue item and the unit of playback everywhere. A value: build a
// new one to change a field, never change one that others hold.
struct Channel {
    QString id;                         // key of playback positions
    QString name;                       // raw display name from the source
    QString streamUrl;
    std::optional<QString> logoUrl;
    QString groupTitle;                 // "Uncategorized" when the source had none; may be empty on copies
    std::optional<QString> tvgId;       // guide channel id
    std::optional<int> tvgChno;         // channel number
    std::optional<QString> tvgProgram;  // programme hint
    QString type;                       // "live", "movie", "series", "radio" or "catchup"
    int catchupDays = 0;                // archive days 0..365; 0 when unknown

    static inline const QString kUncategorized = QStringLiteral("Uncategorized");

    // The type lower-cased (types are compared without letter case).
    QString typeLower() const { return type.toLower(); }
    bool isType(const QString& lowerType) const { return type.compare(lowerType, Qt::CaseInsensitive) == 0; }
    bool isLiveOrRadio() const { return isType(QStringLiteral("live")) || isType(QStringLiteral("radio")); }

    // The name cleaned for display (`TextSanitizer.clean`).
    QString displayName() const;

    // The copy kept in watch records: id (the stream URL when the id is
    // empty), name, stream URL, logo URL, group title and type; every other
    // field empty and catch-up days 0.
    Channel watchRecordCopy() const;

    // JSON form: "id", "name", "stream_url", "logo_url", "group_title",
    // "tvg_id", "tvg_chno", "tvg_program", "type", "catchup_days"; absent
    // optional fields are left out.
    QJsonObject toJson() const;
    // The inverse; members of another type read as absent. None when the
    // value is not an object or has neither an id nor a stream URL.
    static std::optional<Channel> fromJson(const QJsonObject& o);

    bool operator==(const Channel&) const = default;
};

Q_DECLARE_METATYPE(Channel)
