/*
 * Turns loosely typed values from the native event channel into typed events. parseMedia3Event
 * first takes the envelope (a map with a text type and two ids), then picks the body by that type
 * and reads its fields through the Media3Read helpers, which check the stored type before
 * converting. A missing or mistyped field falls back to a default, while an unreadable map, an
 * unknown type or an unknown play state gives no event at all. Names and MIME types kept from the
 * native side are cut to a fixed length and reduced to a small ASCII set. The functions hold no
 * state between calls.
 */
#include "media3/media3_events.h"

#include "channels/standard_codec.h"

#include <QVariantHash>

#include <algorithm>
#include <cmath>
#include <limits>

QString media3PhaseName(Media3Phase phase)
{
    // The switch has no default, so a compiler can warn when a new phase has no name here; the
    // return after it covers a value outside the enum.
    switch (phase) {
    case Media3Phase::idle: return QStringLiteral("idle");
    case Media3Phase::creating: return QStringLiteral("creating");
    case Media3Phase::opening: return QStringLiteral("opening");
    case Media3Phase::buffering: return QStringLiteral("buffering");
    case Media3Phase::playing: return QStringLiteral("playing");
    case Media3Phase::reconnecting: return QStringLiteral("reconnecting");
    case Media3Phase::suspended: return QStringLiteral("suspended");
    case Media3Phase::error: return QStringLiteral("error");
    case Media3Phase::disposed: return QStringLiteral("disposed");
    }
    return QStringLiteral("idle");
}

namespace {

bool isAsciiAlnum(QChar c)
{
    // Compares raw UTF-16 units, so accented letters and non-Latin digits are refused, which
    // QChar's own letter and digit tests would accept.
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

// Each UTF-16 unit yields one unit, so the result is never longer than the input. With the token
// set and a max of 4, "a b/c" becomes "a_b_". A character stored as a surrogate pair becomes two
// underscores.
QString clean(const QString& text, int max, QStringView extra)
{
    if (text.isEmpty())
        return {};
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), max));
    for (const QChar c : text) {
        if (out.size() >= max)
            break;
        // The || binds tighter than the ?:, so a character is kept if either test passes.
        out.append(isAsciiAlnum(c) || extra.contains(c) ? c : QLatin1Char('_'));
    }
    return out;
}

} // namespace

QString media3Token(const QString& text, int max)
{
    // A negative max is raised to 0, which gives an empty text.
    return clean(text, std::max(max, 0), u"._<>:+-");
}

QString media3Mime(const QString& text)
{
    return clean(text, 40, u"._+/-");
}

namespace Media3Read {

std::optional<QVariantMap> map(const QVariant& value)
{
    // Tests the exact stored type instead of letting QVariant convert, so a value that is merely
    // convertible to a map is refused.
    const int type = value.typeId();
    if (type == QMetaType::QVariantMap)
        return value.toMap();
    if (type == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    if (type == qMetaTypeId<EncodableMap>()) {
        QVariantMap out;
        const auto m = value.value<EncodableMap>();
        for (const auto& [k, v] : m.entries) {
            // Entries whose key is not a text are dropped. When a key occurs twice the first one
            // wins, because a plain insert would overwrite it.
            if (k.typeId() == QMetaType::QString && !out.contains(k.toString()))
                out.insert(k.toString(), v);
        }
        return out;
    }
    return std::nullopt;
}

std::optional<qint64> intOrNone(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const quint64 u = value.toULongLong();
        // A value above the signed maximum would turn negative in the cast, so it counts as no
        // integer.
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Casting NaN, an infinity or a value beyond the 64-bit range is undefined behaviour. The
        // bound of 9.2e18 sits just under 2^63 (about 9.223e18), so whatever passes fits; -3.7
        // then gives -3.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    // Booleans and numeric texts end here too: "42" is not read as 42.
    default:
        return std::nullopt;
    }
}

qint64 intOr(const QVariant& value, qint64 fallback)
{
    return intOrNone(value).value_or(fallback);
}

// Integers are accepted as well, so a frame rate sent as the integer 25 reads as 25.0. NaN and
// infinities give the fallback, so the caller gets a finite number as long as its fallback is
// finite.
double doubleOr(const QVariant& value, double fallback)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toDouble();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return std::isfinite(d) ? d : fallback;
    }
    default:
        return fallback;
    }
}

bool flag(const QVariant& value)
{
    // The type check comes first because toBool would also turn a nonzero number or a text such as
    // "true" into true.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QString text(const QVariant& value)
{
    // Without the type check toString would render a number as text, so 5 would pass as "5".
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A plain cast would wrap a large value to an unrelated one; here 3000000000 becomes 2147483647.
int clampedInt(qint64 v)
{
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<Envelope> envelope(const QVariant& raw)
{
    auto m = map(raw);
    if (!m)
        return std::nullopt;
    const QVariant type = m->value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString)
        return std::nullopt;
    Envelope e;
    e.type = type.toString();
    e.sessionId = clampedInt(intOr(m->value(QStringLiteral("sessionId")), 0));
    e.openId = clampedInt(intOr(m->value(QStringLiteral("openId")), 0));
    // The map is moved out last, since the type and both ids are read from it above.
    e.fields = std::move(*m);
    return e;
}

} // namespace Media3Read

// An empty list means there is no audio to miss, so it gives false. Otherwise the result is true
// when no track is selected or no track is supported; a single supported but unselected track
// therefore counts as missing.
bool Media3TracksEvent::audioMissing() const
{
    if (audio.isEmpty())
        return false;
    bool anySelected = false;
    bool anySupported = false;
    for (const auto& a : audio) {
        anySelected = anySelected || a.selected;
        anySupported = anySupported || a.supported;
    }
    return !anySelected || !anySupported;
}

namespace {

using namespace Media3Read;

QList<QVariantMap> mapList(const QVariant& value)
{
    QList<QVariantMap> out;
    // A text list passes this check, but its elements are not maps, so it yields an empty result
    // like any other list without maps. Elements that are not maps are skipped and the rest keep
    // their order.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return out;
    for (const QVariant& element : value.toList()) {
        if (auto m = map(element))
            out.append(*m);
    }
    return out;
}

std::optional<Media3PlayState> playStateOf(const QString& text)
{
    if (text == QLatin1String("idle"))
        return Media3PlayState::idle;
    if (text == QLatin1String("buffering"))
        return Media3PlayState::buffering;
    if (text == QLatin1String("ready"))
        return Media3PlayState::ready;
    if (text == QLatin1String("ended"))
        return Media3PlayState::ended;
    return std::nullopt;
}

Media3VideoTrack videoTrackOf(const QVariantMap& m)
{
    Media3VideoTrack t;
    t.width = clampedInt(intOr(m.value(QStringLiteral("width")), 0));
    t.height = clampedInt(intOr(m.value(QStringLiteral("height")), 0));
    t.frameRate = doubleOr(m.value(QStringLiteral("frameRate")), 0.0);
    t.mime = media3Mime(text(m.value(QStringLiteral("mime"))));
    t.selected = flag(m.value(QStringLiteral("selected")));
    // Read and not kept: bitrate, codecs, supported.
    return t;
}

Media3AudioTrack audioTrackOf(const QVariantMap& m)
{
    Media3AudioTrack t;
    t.selected = flag(m.value(QStringLiteral("selected")));
    t.supported = flag(m.value(QStringLiteral("supported")));
    // Read and not kept: language, channels, sampleRate, bitrate, mime, codecs.
    return t;
}

} // namespace

std::optional<Media3Event> parseMedia3Event(const QVariant& raw)
{
    const auto env = envelope(raw);
    if (!env)
        return std::nullopt;
    const QString& type = env->type;
    // A missing key gives an invalid QVariant, which the readers below turn into their fallback,
    // so no branch has to test for presence.
    const auto v = [&](const char* key) { return env->fields.value(QLatin1String(key)); };

    // A new event already holds Media3Hello, the first alternative of the variant. Each branch
    // must therefore set the body or return nothing, or the event would pass for a hello.
    Media3Event event;
    event.sessionId = env->sessionId;
    event.openId = env->openId;

    if (type == QLatin1String("hello")) {
        event.body = Media3Hello{};
    } else if (type == QLatin1String("opening")) {
        event.body = Media3Opening{};
    } else if (type == QLatin1String("state")) {
        const auto state = playStateOf(text(v("state")));
        // An unknown play state drops the whole event instead of reporting a default such as idle.
        if (!state)
            return std::nullopt;
        event.body = Media3StateEvent{*state, flag(v("isPlaying"))};
    } else if (type == QLatin1String("firstFrame")) {
        event.body = Media3FirstFrame{intOr(v("sinceOpenMs"), 0)};
    } else if (type == QLatin1String("videoSize")) {
        Media3VideoSize s;
        s.width = clampedInt(intOr(v("width"), 0));
        s.height = clampedInt(intOr(v("height"), 0));
        s.par = doubleOr(v("par"), 1.0);
        s.rotation = clampedInt(intOr(v("rotation"), 0));
        event.body = s;
    } else if (type == QLatin1String("decoder")) {
        Media3DecoderEvent d;
        // Anything but exactly "audio" counts as video, a missing kind included, so kind holds one
        // of two values.
        d.kind = text(v("kind")) == QLatin1String("audio") ? QStringLiteral("audio") : QStringLiteral("video");
        d.name = media3Token(text(v("name")), 48);
        d.hardware = flag(v("hardware"));
        event.body = d;
    } else if (type == QLatin1String("tracks")) {
        Media3TracksEvent t;
        for (const auto& e : mapList(v("video")))
            t.video.append(videoTrackOf(e));
        for (const auto& e : mapList(v("audio")))
            t.audio.append(audioTrackOf(e));
        event.body = t;
    } else if (type == QLatin1String("dropped")) {
        event.body = Media3Dropped{};
    } else if (type == QLatin1String("error")) {
        Media3ErrorEvent e;
        e.code = clampedInt(intOr(v("code"), 0));
        e.codeName = media3Token(text(v("codeName")), 64);
        e.category = Media3ErrorCategoryWire::parse(text(v("category")));
        // Stays empty when no status was sent, so readers can tell "no HTTP status" from a number.
        if (const auto status = intOrNone(v("httpStatus")))
            e.httpStatus = clampedInt(*status);
        event.body = e;
    } else if (type == QLatin1String("stats")) {
        Media3Stats s;
        s.positionMs = intOr(v("positionMs"), 0);
        s.bufferedAheadMs = intOr(v("bufferedAheadMs"), 0);
        s.droppedTotal = intOr(v("droppedTotal"), 0);
        s.bandwidthBps = intOr(v("bandwidthBps"), 0);
        s.javaHeapMb = intOr(v("javaHeapMb"), 0);
        s.nativeHeapMb = intOr(v("nativeHeapMb"), 0);
        s.tMs = intOr(v("tMs"), 0);
        // The fallback is -1, not 0, so a missing count differs from a real count of zero frames.
        s.renderedTotal = intOr(v("renderedTotal"), -1);
        s.droppedToKeyframe = intOr(v("droppedToKeyframe"), 0);
        s.maxConsecDropped = intOr(v("maxConsecDropped"), 0);
        s.decoderInits = intOr(v("decoderInits"), 0);
        s.rebuffers = intOr(v("rebuffers"), 0);
        s.rebufferMs = intOr(v("rebufferMs"), 0);
        event.body = s;
    } else if (type == QLatin1String("teardown")) {
        Media3Teardown t;
        t.ms = intOr(v("ms"), 0);
        t.timedOut = flag(v("timedOut"));
        t.phase = media3Token(text(v("phase")), 24);
        event.body = t;
    } else if (type == QLatin1String("hostStopped")) {
        event.body = Media3HostStopped{};
    } else {
        return std::nullopt;
    }
    return event;
}
