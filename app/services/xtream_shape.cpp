/*
 * Turns the loosely shaped JSON of a provider panel into fixed Qt types, and reads a year out of a
 * title. The episode reader chooses a branch by the shape of the value and sends each episode
 * through one local helper that finds or creates its season. Elements of an unexpected shape are
 * skipped, not reported, so the caller gets a shorter or empty result.
 */
#include "services/xtream_shape.h"

#include "services/xtream_catalog.h"

#include <QRegularExpression>

namespace xtream_shape {

QJsonObject asStringMap(const QJsonValue& v) { return v.isObject() ? v.toObject() : QJsonObject(); }

QList<QPair<QString, QList<QJsonObject>>> normalizeSeriesEpisodes(const QJsonValue& episodes)
{
    QList<QPair<QString, QList<QJsonObject>>> out;
    // The returned reference points into `out`; adding another season may move the elements, so
    // use it before the next call.
    auto seasonOf = [&out](const QString& key) -> QList<QJsonObject>& {
        for (auto& s : out)
            if (s.first == key)
                return s.second;
        out.append({key, {}});
        return out.last().second;
    };
    if (episodes.isObject()) {
        const QJsonObject o = episodes.toObject();
        // QJsonObject sorts its keys; seasons are numbers in text, so sort
        // them by number where they are numbers to keep the natural order.
        QStringList keys = o.keys();
        // Keys "10", "2", "x" come out as "2", "10", "x": numbers go first, and the stable sort
        // leaves the rest in the object's own order.
        std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            bool ka = false, kb = false;
            const int ia = a.toInt(&ka), ib = b.toInt(&kb);
            if (ka && kb)
                return ia < ib;
            return ka && !kb;
        });
        for (const QString& key : keys) {
            const QJsonValue v = o.value(key);
            // Made before the value's type is checked, so a key with an unusable value still
            // yields a season without episodes.
            QList<QJsonObject>& season = seasonOf(key);
            if (v.isArray()) {
                for (const QJsonValue& e : v.toArray())
                    if (e.isObject())
                        season.append(e.toObject());
            } else if (v.isObject()) {
                const QJsonObject inner = v.toObject();
                for (auto it = inner.begin(); it != inner.end(); ++it)
                    if (it.value().isObject())
                        season.append(it.value().toObject());
            }
        }
        return out;
    }
    if (!episodes.isArray())
        return out;
    const QJsonArray list = episodes.toArray();
    bool hasList = false;
    for (const QJsonValue& v : list)
        if (v.isArray())
            hasList = true;
    if (hasList) {
        int position = 0;
        for (const QJsonValue& v : list) {
            // Counted before the skip, so in [null, [...]] the inner list becomes season "2".
            ++position;
            if (!v.isArray())
                continue;
            QList<QJsonObject>& season = seasonOf(QString::number(position));
            for (const QJsonValue& e : v.toArray())
                if (e.isObject())
                    season.append(e.toObject());
        }
        return out;
    }
    // Seasons stand in order of first appearance: episodes of 2, 1, 2 give "2" with two entries,
    // then "1".
    for (const QJsonValue& v : list) {
        if (!v.isObject())
            continue;
        const QJsonObject e = v.toObject();
        QString key = xtreamText(e.value(QStringLiteral("season")));
        if (key.isEmpty())
            key = QStringLiteral("1");
        seasonOf(key).append(e);
    }
    return out;
}

} // namespace xtream_shape

QString vodYearFromTitle(const QString& text)
{
    // The parentheses are required: "Blade Runner 2049 (2017)" gives "2017".
    static const QRegularExpression year(QStringLiteral("\\(((?:19|20)[0-9]{2})\\)"));
    const QRegularExpressionMatch m = year.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}
