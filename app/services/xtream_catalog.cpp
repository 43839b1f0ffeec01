/*
 * Turns a provider's live list into channels, split into live and radio. A file is first read item
 * by item with the row scanner, and when that gives up, the whole file is parsed as one JSON
 * document. Both ways fill the same array of texts, one slot per member, and pass it to
 * LiveListBuilder, which holds the rules for a channel. For this reason the texts must be trimmed
 * and written alike on both ways.
 */
#include "services/xtream_catalog.h"

#include "services/prepared/vod_row_scanner.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

// Providers send the same member as text or as a number, and this makes one form of both.
// Booleans, null, objects and missing members give an empty text.
QString xtreamText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString().trimmed();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers are printed as integers, because QString::number on a double keeps six
        // significant digits: 1234567 would become "1.23457e+06" and no longer work as an id.
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d);
    }
    return {};
}

namespace {

// The members of one live item, as xtreamText reads them.
enum LiveSlot { kStreamId = 1, kName, kDirectSource, kIcon, kEpg, kNum, kCategory, kArchive, kArchiveDays, kStreamType, kLiveSlots = kStreamType };

// Indexed by LiveSlot, so the order must follow the enum. Slot 0 has no key, as 0 means "not a
// wanted member".
const char* const kLiveKeys[kLiveSlots + 1] = {nullptr,         "stream_id",   "name",       "direct_source",
                                               "stream_icon",   "epg_channel_id", "num",     "category_id",
                                               "tv_archive",    "tv_archive_duration", "stream_type"};

// The length picks the candidate and one memcmp confirms it, so each case must equal the length of
// its key. Three keys have 11 characters: "category_id" is told by its first letter, and
// "stream_icon" and "stream_type" by the letter at index 7.
int liveSlotOf(const char* key, qsizetype length)
{
    auto is = [key, length](int s) { return std::memcmp(key, kLiveKeys[s], size_t(length)) == 0 ? s : 0; };
    switch (length) {
    case 3: return is(kNum);
    case 4: return is(kName);
    case 9: return is(kStreamId);
    case 10: return is(kArchive);
    case 11: return key[0] == 'c' ? is(kCategory) : key[7] == 'i' ? is(kIcon) : is(kStreamType);
    case 13: return is(kDirectSource);
    case 14: return is(kEpg);
    case 19: return is(kArchiveDays);
    default: return 0;
    }
}

// Whole numbers up to 15 digits are exact in a double, so their digits are
// what xtreamText makes of them; anything else goes the document's way.
constexpr RowSchema kLiveSchema{&liveSlotOf, kLiveSlots, 15, false};

using LiveTexts = QString[kLiveSlots + 1];

// These are the characters that a URL carries without percent-encoding, so an id made of them can
// be joined to the prefix as it is.
bool isUnreserved(const QString& s)
{
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_' || c == '~'))
            return false;
    }
    return true;
}

// Turns item texts into channels; the stream URL's login part is encoded once.
class LiveListBuilder {
public:
    // The builder keeps references to the categories and credentials, so both must outlive it. The
    // prefix comes from a URL built with an empty id, which leaves just the extension to cut off.
    LiveListBuilder(const QHash<QString, QString>& categoriesById, const XtreamCredentials& creds, qsizetype expected)
        : _categories(categoriesById), _creds(creds)
    {
        _prefix = XtreamClient::buildStreamUrl(creds.baseUrl, QStringLiteral("ts"), creds.password, QString(),
                                               QStringLiteral("live"), creds.username);
        _prefix.chop(3); // ".ts"
        if (expected > 0)
            _out.live.reserve(expected);
    }

    // Moves texts out of the array, so the caller must fill all slots again before the next call.
    // An item without an id or a name is dropped.
    void add(LiveTexts& t)
    {
        QString& id = t[kStreamId];
        if (id.isEmpty() || t[kName].isEmpty())
            return;
        Channel c;
        c.id = id;
        c.name = std::move(t[kName]);
        // A valid direct source wins over the built URL. Otherwise the ready prefix saves encoding
        // the login again for each item, and an id with other characters takes the full way.
        if (XtreamClient::isValidStreamUrl(t[kDirectSource]))
            c.streamUrl = std::move(t[kDirectSource]);
        else if (isUnreserved(id))
            c.streamUrl = _prefix + id + QLatin1String(".ts");
        else
            c.streamUrl = XtreamClient::buildStreamUrl(_creds.baseUrl, QStringLiteral("ts"), _creds.password, id,
                                                       QStringLiteral("live"), _creds.username);
        if (!t[kIcon].isEmpty())
            c.logoUrl = std::move(t[kIcon]);
        if (!t[kEpg].isEmpty())
            c.tvgId = std::move(t[kEpg]);
        bool numOk = false;
        // An empty or non-numeric text leaves the channel number unset, as does a negative one;
        // "0" is kept.
        const int num = t[kNum].toInt(&numOk);
        if (numOk && num >= 0)
            c.tvgChno = num;
        c.groupTitle = _categories.value(t[kCategory]);
        // Covers both an unknown category id and a category whose name is empty.
        if (c.groupTitle.isEmpty())
            c.groupTitle = Channel::kUncategorized;
        // The days count only when the archive flag is "1". They are held between 0 and 365, so
        // "400" gives 365 and a text that is no number gives 0.
        if (t[kArchive] == QLatin1String("1"))
            c.catchupDays = qBound(0, t[kArchiveDays].toInt(), 365);
        const bool radio = t[kStreamType] == QLatin1String("radio_streams");
        c.type = radio ? QStringLiteral("radio") : QStringLiteral("live");
        (radio ? _out.radios : _out.live).append(std::move(c));
    }

    // Moves the lists out, so it is called once, after the last add().
    XtreamLiveLists take() { return std::move(_out); }

private:
    const QHash<QString, QString>& _categories;
    const XtreamCredentials& _creds;
    QString _prefix;
    XtreamLiveLists _out;
};

} // namespace

XtreamLiveLists xtreamLiveToChannels(const QJsonArray& items, const QHash<QString, QString>& categoriesById,
                                     const XtreamCredentials& creds)
{
    LiveListBuilder builder(categoriesById, creds, items.size());
    LiveTexts texts;
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        // An entry that is not an object reads as an empty one, so its texts are empty and add()
        // drops it.
        for (int s = 1; s <= kLiveSlots; ++s)
            texts[s] = xtreamText(o.value(QLatin1String(kLiveKeys[s])));
        builder.add(texts);
    }
    return builder.take();
}

namespace {

// The whole document's way, for answers the scanner does not take.
std::optional<XtreamLiveLists> liveFromDocument(const QString& path, const QHash<QString, QString>& categoriesById,
                                                const XtreamCredentials& creds)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    f.close();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // The raw bytes are released before the channels are built, which lowers the peak memory for a
    // large list.
    bytes.clear();
    if (err.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonArray items;
    if (doc.isArray()) {
        items = XtreamClient::_extractChannelsFrom(doc.array());
        // An array in which no channel list is found is taken as the list itself. An object has no
        // such fallback and gives empty lists, whereas nullopt stands for a file that could not be
        // opened or parsed.
        if (items.isEmpty())
            items = doc.array();
    } else {
        items = XtreamClient::_extractChannelsFrom(doc.object());
    }
    return xtreamLiveToChannels(items, categoriesById, creds);
}

} // namespace

std::optional<XtreamLiveLists> xtreamLiveFromFile(const QString& path, const QHash<QString, QString>& categoriesById,
                                                  const XtreamCredentials& creds)
{
    {
        // The inner block closes this file before the fallback opens it again.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return std::nullopt;
        try {
            VodRowScanner scanner = VodRowScanner::fromFile(file, kLiveSchema);
            // About 240 bytes an item in a typical answer.
            LiveListBuilder builder(categoriesById, creds, file.size() / 240);
            LiveTexts texts;
            while (scanner.next()) {
                for (int s = 1; s <= kLiveSlots; ++s) {
                    const std::optional<QString>& v = scanner.value(s);
                    // Trimmed as in xtreamText, and written even when the member is absent, so no
                    // text of the item before remains in the slot.
                    texts[s] = v ? v->trimmed() : QString();
                }
                builder.add(texts);
            }
            // Reached only when the scan ran to its end. On a bailout the builder is destroyed
            // with its partial lists, so the fallback starts from nothing and no channel appears
            // twice.
            return builder.take();
        } catch (const VodScanBailout&) {
            // Another shape, an odd value or broken text: the document decides.
        } catch (const std::runtime_error&) {
            // Here the result is none at once, without trying the document.
            return std::nullopt;
        }
    }
    return liveFromDocument(path, categoriesById, creds);
}
