/*
 * Packs the identity of a title into a short token that rides behind a URL, and gets both back
 * out. Outgoing, `encode` builds JSON through `payload`, shortening texts until the token fits,
 * and `attach` puts it behind the URL. Incoming, `split` separates URL and token by shape alone,
 * so its token still has to go through `decode`, which checks the contents. Both directions apply
 * the same field limits, so a limit has to change in `payload` and `decode` together.
 */
#include "services/cloudsync/identity_codec.h"

#include "services/prepared/strict_utf8.h"
#include "utils/ordered_json.h"
#include "utils/text_classes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Leaves out the version number, so `split` also recognises carriers of versions other than 1.
constexpr QLatin1StringView kMarker("#olv");
// Finds a carrier whose `#` was percent-encoded; `attach` itself writes only the plain form.
constexpr QLatin1StringView kMarkerEncoded("%23olv");
constexpr QLatin1StringView kCarrierPrefix("#olv1=");

inline bool isB64Url(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
}

// Compares ASCII ranges by hand, so letters and digits of other scripts fail, as does an empty
// text.
bool idChars(QStringView s, int max, bool colon)
{
    if (s.isEmpty() || s.size() > max)
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'.' || u == u'-' || (colon && u == u':');
        if (!ok)
            return false;
    }
    return true;
}

// A value written as a JSON integer (not a real number, not a text) within
// [lo, hi].
std::optional<int> jsonInt(const QJsonValue& v, const QByteArray& raw, qint64 lo, qint64 hi)
{
    // The raw text is needed because a parsed double no longer shows whether 5 or 5.0 was written.
    if (!v.isDouble() || !orderedjson::isIntegerText(raw.trimmed()))
        return std::nullopt;
    const double d = v.toDouble();
    // The range check must precede the cast, since converting a double that an int can't hold is
    // undefined.
    if (d < double(lo) || d > double(hi))
        return std::nullopt;
    return int(d);
}

std::optional<QString> idField(const QJsonValue& v, int max, bool colon)
{
    if (!v.isString())
        return std::nullopt;
    const QString s = v.toString();
    return idChars(s, max, colon) ? std::optional<QString>(s) : std::nullopt;
}

bool inRange(const std::optional<int>& v, int lo, int hi) { return v && *v >= lo && *v <= hi; }

const QRegularExpression& credentialShape()
{
    static const QRegularExpression re(QStringLiteral("\\S+:\\S+@\\S+"));
    return re;
}

const QRegularExpression& sentinelRe()
{
    // The character after the host is checked so that a longer host starting with the same text
    // does not match. `%` is accepted for an encoded marker directly behind the host.
    static const QRegularExpression re(QStringLiteral("^https?://id\\.olvo\\.invalid(?:[:/?#%]|$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& spacedEpisodeRe()
{
    // The lookahead makes a five-digit number fail; without it, `E12345` would be read as episode
    // 1234.
    static const QRegularExpression re(
        QStringLiteral("^([^\\n\\r\\x{2028}\\x{2029}]+?) S([0-9]{1,4}) E([0-9]{1,4})(?![0-9])"));
    return re;
}

const QRegularExpression& clientEpisodeRe()
{
    static const QRegularExpression re(QStringLiteral(
        "^([^\\n\\r\\x{2028}\\x{2029}]+?)\\s+[-\\x{2013}\\x{2014}]\\s+S([0-9]{1,4})E([0-9]{1,4})(?![0-9])"));
    return re;
}

// The payload of one shrink level: -1 leaves a text out.
QByteArray payload(const TitleIdentity& id, int catMax, int seriesMax)
{
    // Members go in a fixed order, so equal identities give equal bytes. A value that fails its
    // check is left out and does not fail the whole payload.
    orderedjson::Members m;
    auto text = [&](const char* key, const std::optional<QString>& v, int max) {
        if (max < 0 || !v)
            return;
        if (const auto t = IdentityCodec::cleanText(v, max))
            m.append({QString::fromLatin1(key), *t});
    };
    auto num = [&](const char* key, const std::optional<int>& v, int lo, int hi) {
        if (inRange(v, lo, hi))
            m.append({QString::fromLatin1(key), qint64(*v)});
    };
    auto ident = [&](const char* key, const std::optional<QString>& v, int max, bool colon) {
        if (v && idChars(*v, max, colon))
            m.append({QString::fromLatin1(key), *v});
    };
    text("c", id.c, catMax);
    num("y", id.y, 1900, 2100);
    ident("i", id.i, 40, true);
    ident("g", id.g, 60, false);
    num("t", id.t, 1, 999999999);
    text("sn", id.sn, seriesMax);
    ident("si", id.si, 40, true);
    num("s", id.s, 0, 9999);
    num("e", id.e, 0, 9999);
    if (m.isEmpty())
        return {};
    return orderedjson::writeObject(m);
}

} // namespace

QString IdentityCodec::sentinelBase() { return QStringLiteral("https://id.olvo.invalid/"); }

bool IdentityCodec::isToken(const std::optional<QString>& token)
{
    if (!token)
        return false;
    const qsizetype n = token->size();
    // A base64 remainder of one character holds six bits, less than a byte, so no encoder produces
    // such a length.
    if (n < 6 || n > kMaxTokenChars || n % 4 == 1)
        return false;
    for (QChar c : *token)
        if (!isB64Url(c))
            return false;
    return true;
}

std::optional<TitleIdentity> IdentityCodec::decode(const QString& token)
{
    if (!isToken(token))
        return std::nullopt;
    // `encode` omits the padding, so it is restored here: a token of ten characters has remainder
    // 2 and gets two `=`.
    QByteArray b64 = token.toLatin1();
    while (b64.size() % 4)
        b64.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        b64, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray& bytes = decoded.decoded;
    if (bytes.size() < 1 || bytes.size() > kMaxPayloadBytes || !isStrictUtf8(bytes.constData(), bytes.size()))
        return std::nullopt;
    const orderedjson::ReadResult r = orderedjson::readObject(bytes);
    if (!r.valid || !r.isObject)
        return std::nullopt;
    TitleIdentity id;
    // A field that fails its check stays empty and unknown keys are passed over, so one bad value
    // does not cost the rest. `rawValues` is read with the same index as `members`.
    for (qsizetype k = 0; k < r.members.size(); ++k) {
        const QString& key = r.members[k].first;
        const QJsonValue& v = r.members[k].second;
        const QByteArray& raw = r.rawValues[k];
        if (key == u"c")
            id.c = cleanText(v, 80);
        else if (key == u"y")
            id.y = jsonInt(v, raw, 1900, 2100);
        else if (key == u"i")
            id.i = idField(v, 40, true);
        else if (key == u"g")
            id.g = idField(v, 60, false);
        else if (key == u"t")
            id.t = jsonInt(v, raw, 1, 999999999);
        else if (key == u"sn")
            id.sn = cleanText(v, 80);
        else if (key == u"si")
            id.si = idField(v, 40, true);
        else if (key == u"s")
            id.s = jsonInt(v, raw, 0, 9999);
        else if (key == u"e")
            id.e = jsonInt(v, raw, 0, 9999);
    }
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

std::optional<QString> IdentityCodec::encode(const TitleIdentity& identity, int maxToken)
{
    if (identity.isEmpty())
        return std::nullopt;
    // 320 base64 characters carry 240 bytes, so the token limit and the payload limit describe the
    // same size.
    const int limit = std::min(maxToken, kMaxTokenChars);
    // Each row holds the code point limits for `c` and `sn`. Both are cut to 32 first, then `c`
    // goes, then `sn`. Ids and numbers stay at every level, so if they alone are too long there is
    // no token.
    static constexpr int levels[4][2] = {{80, 80}, {32, 32}, {-1, 32}, {-1, -1}};
    for (const auto& level : levels) {
        const QByteArray json = payload(identity, level[0], level[1]);
        if (json.isEmpty())
            return std::nullopt;
        if (json.size() > kMaxPayloadBytes)
            continue;
        const QByteArray b64 =
            json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (b64.size() <= limit)
            return QString::fromLatin1(b64);
    }
    return std::nullopt;
}

std::optional<QString> IdentityCodec::attach(const std::optional<QString>& url, const std::optional<QString>& token,
                                             int maxWire)
{
    // An existing fragment is cut because the token takes its place. The fallbacks below return
    // `url` itself, with its fragment intact.
    std::optional<QString> base;
    if (url) {
        const qsizetype hash = url->indexOf(u'#');
        const QString b = hash < 0 ? *url : url->left(hash);
        if (!b.isEmpty())
            base = b;
    }
    if (!isToken(token))
        return url;
    const QString b = base.value_or(sentinelBase());
    const QString carrier = b + kCarrierPrefix + *token;
    if (carrier.size() <= maxWire)
        return carrier;
    // With `maxWire` 200 and a base of 150, the prefix takes 6 and leaves 44 characters for a
    // smaller token. Below 6 no token could pass `isToken`.
    const qsizetype room = qsizetype(maxWire) - b.size() - kCarrierPrefix.size();
    if (room < 6)
        return url;
    const auto id = decode(*token);
    if (!id)
        return url;
    const auto shrunk = encode(*id, int(room));
    if (!shrunk)
        return url;
    return b + kCarrierPrefix + *shrunk;
}

QPair<std::optional<QString>, std::optional<QString>> IdentityCodec::split(const std::optional<QString>& value)
{
    using Out = QPair<std::optional<QString>, std::optional<QString>>;
    if (!value)
        return Out{};
    const QString v = textclass::trimmed(*value);
    if (v.isEmpty())
        return Out{};
    if (v.size() >= kSplitRefuseChars)
        return Out{v, std::nullopt};
    const qsizetype plain = v.lastIndexOf(kMarker);
    const qsizetype enc = v.lastIndexOf(kMarkerEncoded);
    qsizetype at = -1, len = 0;
    // The marker furthest to the right wins, so an earlier one stays part of the URL.
    if (plain >= 0 && plain >= enc) {
        at = plain;
        len = kMarker.size();
    } else if (enc >= 0) {
        at = enc;
        len = kMarkerEncoded.size();
    }
    if (at >= 0) {
        const QStringView tail = QStringView(v).sliced(at + len);
        qsizetype d = 0;
        while (d < tail.size() && textclass::isDigit(tail[d]))
            ++d;
        // Everything behind the `=` must be token characters, or the marker counts as ordinary URL
        // text. In `#olv1=eyJzIjoxfQ`, which carries `{"s":1}`, the tail starts at the `1`, `d` is
        // 1 and ten characters remain.
        bool ok = d >= 1 && d <= 2 && d < tail.size() && tail[d] == u'=';
        for (qsizetype k = d + 1; ok && k < tail.size(); ++k)
            ok = isB64Url(tail[k]);
        if (ok) {
            std::optional<QString> urlPart = v.left(at);
            // The sentinel only gives the token something to ride on, so callers get no URL in its
            // place.
            if (urlPart->isEmpty() || isSentinel(urlPart))
                urlPart.reset();
            const int version = tail.first(d).toInt();
            const QString token = tail.sliced(d + 1).toString();
            // With another version or a token of unfit shape, the marker is still cut off and the
            // URL part returned alone.
            if (version == 1 && isToken(token)) {
                if (!urlPart)
                    return Out{std::nullopt, token};
                // A token is passed on only behind an http or https URL or with no URL at all;
                // behind anything else it is dropped.
                const QString low = urlPart->toLower();
                if (low.startsWith(QLatin1String("http://")) || low.startsWith(QLatin1String("https://")))
                    return Out{urlPart, token};
                return Out{urlPart, std::nullopt};
            }
            return Out{urlPart, std::nullopt};
        }
    }
    if (isSentinel(v))
        return Out{};
    return Out{v, std::nullopt};
}

bool IdentityCodec::isSentinel(const std::optional<QString>& url)
{
    return url && sentinelRe().match(*url).hasMatch();
}

std::optional<QString> IdentityCodec::cleanText(const QJsonValue& value, int maxCodePoints)
{
    if (!value.isString())
        return std::nullopt;
    return cleanText(std::optional<QString>(value.toString()), maxCodePoints);
}

std::optional<QString> IdentityCodec::cleanText(const std::optional<QString>& value, int maxCodePoints)
{
    // 4096 counts UTF-16 units before cleaning and rejects; `maxCodePoints` counts the cleaned
    // text and merely cuts it.
    if (!value || value->isEmpty() || value->size() > 4096)
        return std::nullopt;
    const QString& in = *value;
    QString out;
    out.reserve(in.size());
    int count = 0; // code points written
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = in[i].unicode();
        qsizetype w = 1;
        // A surrogate without its partner is dropped, as it has no valid UTF-8 form.
        if (QChar::isHighSurrogate(cp)) {
            if (i + 1 < n && in[i + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(char16_t(cp), in[i + 1].unicode());
                w = 2;
            } else {
                continue;
            }
        } else if (QChar::isLowSurrogate(cp)) {
            continue;
        }
        // Runs of tab, space and no-break space become one space; leading ones vanish because
        // `out` is still empty.
        if (cp == 9 || cp == 32 || cp == 160) {
            if (!out.isEmpty() && !out.endsWith(u' ')) {
                out.append(u' ');
                ++count;
            }
            continue;
        }
        // Control characters, direction marks and invisible characters go without leaving a space,
        // so a line break between `a` and `b` gives `ab`.
        if (cp < 32 || (cp >= 127 && cp <= 159) || cp == 0x200B || cp == 0x200E || cp == 0x200F
            || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF || cp == 0xFFFD)
            continue;
        out.append(QStringView(in).sliced(i, w));
        ++count;
        i += w - 1;
    }
    while (out.endsWith(u' ')) {
        out.chop(1);
        --count;
    }
    if (out.isEmpty())
        return std::nullopt;
    if (count > maxCodePoints) {
        // Steps over whole code points so that the cut can't split a surrogate pair. It may leave
        // a space at the end, hence the trim that follows.
        qsizetype pos = 0;
        for (int k = 0; k < maxCodePoints; ++k)
            pos += (QChar::isHighSurrogate(out[pos].unicode()) && pos + 1 < out.size()) ? 2 : 1;
        out.truncate(pos);
    }
    out = textclass::trimmed(out);
    if (out.isEmpty())
        return std::nullopt;
    if (out.contains(QLatin1String("://")))
        return std::nullopt;
    // The two plain searches spare texts without both characters the pattern. `bob:pw@host` is
    // refused, while `Mail: a@b` passes because a space follows the colon.
    if (out.contains(u':') && out.contains(u'@') && credentialShape().match(out).hasMatch())
        return std::nullopt;
    return out;
}

// Same rule as for `i` and `si` in a token, colon included.
bool IdentityCodec::isId(const QString& text) { return idChars(text, 40, true); }

// Same rule as for `g` in a token: longer, but without a colon.
bool IdentityCodec::isTvg(const std::optional<QString>& text) { return text && idChars(*text, 60, false); }

std::optional<EpisodeRef> IdentityCodec::fromEpisodeName(const QString& name)
{
    QRegularExpressionMatch m = spacedEpisodeRe().match(name);
    if (!m.hasMatch())
        m = clientEpisodeRe().match(name);
    if (!m.hasMatch())
        return std::nullopt;
    QString series = m.captured(1);
    // `Show - S1 E2` fits the spaced pattern with `Show -` as its series, so trailing separators
    // are peeled off here. A name made of separators alone gives none.
    qsizetype e = series.size();
    while (e > 0) {
        const QChar c = series[e - 1];
        if (textclass::isSpace(c) || c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u'\u00B7' || c == u':'
            || c == u'|')
            --e;
        else
            break;
    }
    series = textclass::trimmed(series.left(e));
    if (series.isEmpty())
        return std::nullopt;
    // The patterns capture at most four digits, so `toInt` can't overflow.
    return EpisodeRef{series, m.capturedView(2).toInt(), m.capturedView(3).toInt()};
}
