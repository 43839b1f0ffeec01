#include "services/cloudsync/fav_ident.h"

#include "services/cloudsync/fav_match.h"
#include "services/cloudsync/identity_codec.h"
#include "services/cloudsync/sync_key.h"
#include "models/text_sanitizer.h"
#include "utils/text_classes.h"

#include "models/json_read.h"

namespace {

// A JSON number with an integral value within [lo, hi].
std::optional<int> tupleInt(const QJsonValue& v, qint64 lo, qint64 hi)
{
    const std::optional<qint64> x = jsonread::integer(v);
    return (!x || *x < lo || *x > hi) ? std::nullopt : std::optional<int>(int(*x));
}

std::optional<QString> textOf(const QJsonValue& v)
{
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Fills the gaps of a record from a title identity.
FavIdent identityFill(FavIdent f, const std::optional<TitleIdentity>& id)
{
    if (!id)
        return f;
    if (f.category.isEmpty())
        f.category = FavIdent::cleanCategory(id->c);
    if (f.tvg.isEmpty() && (f.kind == u"live" || f.kind == u"radio"))
        f.tvg = FavIdent::cleanTvg(id->g);
    if (f.tmdb.isEmpty() && id->t)
        f.tmdb = FavIdent::cleanTmdb(QString::number(*id->t));
    if (!f.year)
        f.year = FavIdent::cleanYear(id->y);
    return f;
}

} // namespace

std::optional<TitleIdentity> FavRef::identity() const
{
    if (!token)
        return std::nullopt;
    return IdentityCodec::decode(*token);
}

QString FavRef::logoKey() const { return FavMatch::logoKey(logo).value_or(QString()); }

bool FavIdent::isKind(const QString& kind)
{
    return kind == u"live" || kind == u"movie" || kind == u"series" || kind == u"radio";
}

std::optional<int> FavIdent::cleanYear(const std::optional<int>& year)
{
    return (year && *year >= 1900 && *year <= 2100) ? year : std::nullopt;
}

QString FavIdent::cleanName(const std::optional<QString>& text)
{
    if (!text)
        return QString();
    QString n = textclass::trimmed(*text);
    if (n.size() > 200)
        n = textclass::trimmed(n.left(200));
    return n;
}

std::optional<QString> FavIdent::cleanLogo(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString l = textclass::trimmed(*text);
    if (l.isEmpty() || l.size() > 200)
        return std::nullopt;
    const QString low = l.toLower();
    if (!low.startsWith(QLatin1String("http://")) && !low.startsWith(QLatin1String("https://")))
        return std::nullopt;
    return l;
}

QString FavIdent::cleanCategory(const std::optional<QString>& text)
{
    if (!text)
        return QString();
    const QString c = textclass::trimmed(*text);
    if (c.isEmpty() || c.toLower() == u"uncategorized")
        return QString();
    return IdentityCodec::cleanText(std::optional<QString>(c), 120).value_or(QString());
}

QString FavIdent::cleanTvg(const std::optional<QString>& text)
{
    if (!text)
        return QString();
    const QString g = textclass::trimmed(*text);
    if (g.isEmpty() || g.size() > 80 || !IdentityCodec::isTvg(g))
        return QString();
    return g;
}

QString FavIdent::cleanTmdb(const std::optional<QString>& text)
{
    if (!text)
        return QString();
    const QString t = textclass::trimmed(*text);
    if (t.isEmpty() || t.size() > 9)
        return QString();
    for (QChar c : t)
        if (!textclass::isDigit(c))
            return QString();
    return t.toInt() >= 1 ? t : QString();
}

std::optional<FavIdent> FavIdent::fromChannel(const Channel& ch, const std::optional<FavExtras>& extras, int flags)
{
    const QString url = textclass::trimmed(ch.streamUrl);
    if (url.isEmpty())
        return std::nullopt;
    FavIdent f;
    const QString type = ch.typeLower();
    f.kind = isKind(type) ? type : SyncKey::inferKind(url);
    f.year = extras ? cleanYear(extras->year) : std::nullopt;
    if (!f.year)
        f.year = cleanYear(FavMatch::info(ch.name).year);
    f.name = cleanName(TextSanitizer::clean(ch.name));
    f.logo = cleanLogo(ch.logoUrl);
    f.category = cleanCategory(ch.groupTitle);
    if (f.kind == u"live" || f.kind == u"radio")
        f.tvg = cleanTvg(ch.tvgId);
    if (extras)
        f.tmdb = cleanTmdb(extras->tmdb);
    f.flags = flags & 7;
    return f;
}

std::optional<FavIdent> FavIdent::fromTuple(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray a = value.toArray();
    if (a.size() < 2 || !a.at(0).isString() || !isKind(a.at(0).toString()))
        return std::nullopt;
    FavIdent f;
    f.kind = a.at(0).toString();
    f.name = cleanName(textOf(a.at(1)));
    if (a.size() > 2)
        f.logo = cleanLogo(textOf(a.at(2)));
    if (a.size() > 3)
        f.category = cleanCategory(textOf(a.at(3)));
    if (a.size() > 4)
        f.tvg = cleanTvg(textOf(a.at(4)));
    if (a.size() > 5)
        f.tmdb = cleanTmdb(textOf(a.at(5)));
    if (a.size() > 6)
        f.year = tupleInt(a.at(6), 1900, 2100);
    if (a.size() > 7)
        f.flags = tupleInt(a.at(7), 0, 7).value_or(0);
    return f;
}

std::optional<FavIdent> FavIdent::fromRef(const FavRef& ref)
{
    if (!isKind(ref.kind))
        return std::nullopt;
    FavIdent f;
    f.kind = ref.kind;
    f.name = cleanName(ref.name);
    f.logo = cleanLogo(ref.logo);
    f.category = cleanCategory(ref.category);
    f.tvg = cleanTvg(ref.tvg);
    f.tmdb = cleanTmdb(ref.tmdb);
    f.year = cleanYear(ref.year);
    return identityFill(f, ref.identity());
}

QJsonArray FavIdent::toTuple() const
{
    return QJsonArray{kind,
                      name,
                      logo ? QJsonValue(*logo) : QJsonValue(QJsonValue::Null),
                      category,
                      tvg,
                      tmdb,
                      year ? QJsonValue(*year) : QJsonValue(QJsonValue::Null),
                      flags};
}

FavRef FavIdent::toRef(const QString& url) const
{
    return FavRef{url, kind, name, logo, category, tvg, tmdb, year, std::nullopt};
}

std::optional<TitleIdentity> FavIdent::toIdentity(const std::optional<TitleIdentity>& identity) const
{
    const TitleIdentity given = identity.value_or(TitleIdentity{});
    TitleIdentity t = given;
    t.c = !category.isEmpty() ? std::optional<QString>(category) : given.c;
    t.y = year ? year : given.y;
    t.g = !tvg.isEmpty() ? std::optional<QString>(tvg) : given.g;
    t.t = !tmdb.isEmpty() ? std::optional<int>(tmdb.toInt()) : given.t;
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

FavIdent FavIdent::mergeWire(const FavIdent& ident, const FavRef& ref)
{
    FavIdent f = ident;
    if (f.name.isEmpty() && !textclass::trimmed(ref.name).isEmpty())
        f.name = cleanName(ref.name);
    if (!f.logo)
        f.logo = cleanLogo(ref.logo);
    f = identityFill(f, ref.identity());
    if (f.category.isEmpty())
        f.category = cleanCategory(ref.category);
    if (f.tvg.isEmpty())
        f.tvg = cleanTvg(ref.tvg);
    if (f.tmdb.isEmpty())
        f.tmdb = cleanTmdb(ref.tmdb);
    if (!f.year)
        f.year = cleanYear(ref.year);
    return f;
}

FavRef FavIdent::withIdentity(const FavRef& ref)
{
    if (!ref.token)
        return ref;
    if (!ref.category.isEmpty() && !ref.tvg.isEmpty() && !ref.tmdb.isEmpty() && cleanYear(ref.year))
        return ref;
    const auto id = IdentityCodec::decode(*ref.token);
    if (!id)
        return ref;
    const QString category = !ref.category.isEmpty() ? ref.category : cleanCategory(id->c);
    const QString tvg = !ref.tvg.isEmpty() ? ref.tvg : cleanTvg(id->g);
    const QString tmdb = !ref.tmdb.isEmpty() ? ref.tmdb : (id->t ? cleanTmdb(QString::number(*id->t)) : QString());
    std::optional<int> year = cleanYear(ref.year);
    if (!year)
        year = cleanYear(id->y);
    if (category == ref.category && tvg == ref.tvg && tmdb == ref.tmdb && year == ref.year)
        return ref;
    FavRef out = ref;
    out.category = category;
    out.tvg = tvg;
    out.tmdb = tmdb;
    out.year = year;
    return out;
}

FavIdent FavIdent::updatedWith(const FavIdent& newer) const
{
    FavIdent f;
    f.kind = newer.kind;
    f.name = !newer.name.isEmpty() ? newer.name : name;
    f.category = !newer.category.isEmpty() ? newer.category : category;
    f.tvg = !newer.tvg.isEmpty() ? newer.tvg : tvg;
    f.tmdb = !newer.tmdb.isEmpty() ? newer.tmdb : tmdb;
    f.logo = newer.logo ? newer.logo : logo;
    f.year = newer.year ? newer.year : year;
    f.flags = flags | newer.flags;
    return f;
}

FavIdent FavIdent::fillGapsFrom(const FavIdent& other) const
{
    FavIdent f = other.updatedWith(*this);
    f.kind = kind;
    return f;
}

FavIdent FavIdent::fillFromRow(const Channel& channel) const
{
    const auto row = fromChannel(channel, std::nullopt, 0);
    return row ? fillGapsFrom(*row) : *this;
}

FavIdent FavIdent::withFlags() const
{
    FavIdent f = *this;
    f.flags |= moved;
    return f;
}

size_t qHash(const FavIdent& f, size_t seed)
{
    return qHashMulti(seed, f.kind, f.name, f.logo.value_or(QStringLiteral("\x01")), f.category, f.tvg, f.tmdb,
                      f.year.value_or(-1), f.flags);
}
