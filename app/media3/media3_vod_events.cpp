/*
 * Turns the loosely typed messages of the native engine into typed events, and carries the text
 * cleaning and the snapshot arithmetic that go with them. A raw message passes through the
 * envelope check, then a branch chosen by its type reads the fields; a message that lacks what its
 * branch requires yields no event, while optional fields fall back to defaults. Track lists,
 * labels and cue text are bounded and cleaned on the way in, so later code works with limited
 * sizes. Snapshots are values: a change produces a new one, and equality and hash have to agree on
 * what makes two of them the same. Nothing here keeps state between calls apart from constant word
 * lists.
 */
#include "media3/media3_vod_events.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace Media3Read;

// Minus one when unknown: every negative value (and a missing one) is -1.
qint64 orUnknown(const QVariant& v)
{
    // A duration of -500 and a missing one both come out as -1, while 0 stays 0, so callers need
    // to test for one unknown value only.
    return std::max<qint64>(intOr(v, -1), -1);
}

// For fields where a negative value has no meaning: missing and negative both become 0, so unlike
// orUnknown the result cannot tell "not reported" from a real zero.
qint64 natural(const QVariant& v)
{
    return std::max<qint64>(intOr(v, 0), 0);
}

QString token(const QVariant& v, int max)
{
    return media3Token(text(v), max);
}

bool isNumber(const QVariant& v)
{
    // The stored type decides, not convertibility: a string such as "1.5" is refused although
    // QVariant could convert it. Floating values must also be finite, so NaN and infinity do not
    // count as numbers.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(v.toDouble());
    default:
        return false;
    }
}

// The map entries of a track list that carry a group and an index of 0 or
// more, in order, at most kMedia3VodMaxTracks of them.
template <typename F>
void eachTrack(const QVariant& list, F&& take)
{
    if (list.typeId() != QMetaType::QVariantList)
        return;
    int taken = 0;
    for (const QVariant& element : list.toList()) {
        // The cap counts accepted entries, so malformed ones that were skipped do not use up
        // places.
        if (taken >= kMedia3VodMaxTracks)
            break;
        const auto m = map(element);
        if (!m)
            continue;
        const auto group = intOrNone(m->value(QStringLiteral("group")));
        const auto index = intOrNone(m->value(QStringLiteral("index")));
        // Group and index together address a track, so an entry without a usable pair could never
        // be selected and is left out instead of getting a made-up position.
        if (!group || !index || *group < 0 || *index < 0)
            continue;
        take(*m, clampedInt(*group), clampedInt(*index));
        ++taken;
    }
}

// Builds the whole track list from one message. The caller must have checked that "rev" holds a
// number, because it is dereferenced here without a test; parseMedia3VodEvent does so before
// calling.
Media3VodTracksPtr tracksOf(const QVariantMap& m)
{
    auto t = std::make_shared<Media3VodTracks>();
    t->rev = clampedInt(*intOrNone(m.value(QStringLiteral("rev"))));
    eachTrack(m.value(QStringLiteral("video")), [&](const QVariantMap& e, int, int) {
        Media3VodVideoTrack v;
        v.selected = flag(e.value(QStringLiteral("selected")));
        v.mime = media3Mime(text(e.value(QStringLiteral("mime"))));
        v.width = clampedInt(natural(e.value(QStringLiteral("width"))));
        v.height = clampedInt(natural(e.value(QStringLiteral("height"))));
        const double fps = doubleOr(e.value(QStringLiteral("frameRate")), 0.0);
        // A negative rate fails the comparison and becomes 0, and so does NaN, since no comparison
        // with NaN is true.
        v.frameRate = fps > 0 ? fps : 0.0;
        const QVariant hw = e.value(QStringLiteral("hwCapable"));
        // Only a real bool is taken over. Anything else leaves the member at its default, so a
        // missing answer is not turned into "false" by a conversion.
        if (hw.typeId() == QMetaType::Bool)
            v.hwCapable = hw.toBool();
        t->video.append(v);
    });
    eachTrack(m.value(QStringLiteral("audio")), [&](const QVariantMap& e, int group, int index) {
        Media3VodAudioTrack a;
        a.group = group;
        a.index = index;
        a.id = media3Display(text(e.value(QStringLiteral("id"))), 40);
        a.selected = flag(e.value(QStringLiteral("selected")));
        // Unsupported tracks stay in the list with this flag down; filtering is left to whoever
        // reads the list.
        a.supported = flag(e.value(QStringLiteral("supported")));
        a.mime = media3Mime(text(e.value(QStringLiteral("mime"))));
        a.language = token(e.value(QStringLiteral("language")), 12);
        a.label = media3Display(text(e.value(QStringLiteral("label"))), 48);
        a.channels = clampedInt(natural(e.value(QStringLiteral("channels"))));
        a.isDefault = flag(e.value(QStringLiteral("default")));
        t->audio.append(a);
    });
    eachTrack(m.value(QStringLiteral("text")), [&](const QVariantMap& e, int group, int index) {
        Media3VodTextTrack x;
        x.group = group;
        x.index = index;
        x.id = media3Display(text(e.value(QStringLiteral("id"))), 40);
        x.selected = flag(e.value(QStringLiteral("selected")));
        x.supported = flag(e.value(QStringLiteral("supported")));
        x.language = token(e.value(QStringLiteral("language")), 12);
        x.label = media3Display(text(e.value(QStringLiteral("label"))), 48);
        x.forced = flag(e.value(QStringLiteral("forced")));
        x.isDefault = flag(e.value(QStringLiteral("default")));
        x.bitmap = flag(e.value(QStringLiteral("bitmap")));
        t->text.append(x);
    });
    t->audioMissing = flag(m.value(QStringLiteral("audioMissing")));
    t->audioExceeds = flag(m.value(QStringLiteral("audioExceeds")));
    return t;
}

template <typename T>
const T* firstSelected(const QList<T>& list)
{
    // If several tracks are marked selected, the first in list order wins.
    for (const T& t : list) {
        if (t.selected)
            return &t;
    }
    return nullptr;
}

} // namespace

// This and the two accessors below return null when nothing is selected. The pointer leads into
// the list itself, so it is valid only while this object lives and its list is not changed.
const Media3VodVideoTrack* Media3VodTracks::selectedVideo() const { return firstSelected(video); }
const Media3VodAudioTrack* Media3VodTracks::selectedAudio() const { return firstSelected(audio); }
const Media3VodTextTrack* Media3VodTracks::selectedText() const { return firstSelected(text); }

bool Media3VodTracks::hasBitmapText() const
{
    return std::any_of(text.begin(), text.end(), [](const Media3VodTextTrack& t) { return t.bitmap; });
}

bool Media3VodErrorExtra::rangeGuard() const
{
    return media3IsRangeGuardError(code, detail);
}

// Null for an event of any other kind. The event's shared pointer owns the list, so keep the event
// or a copy of that pointer for as long as the result is used.
const Media3VodTracks* Media3VodEvent::tracks() const
{
    const auto* p = as<Media3VodTracksPtr>();
    return p ? p->get() : nullptr;
}

// Maps one raw message to at most one event. An empty result means that the envelope was unusable,
// the type is unknown, or a field the type depends on is missing or malformed; callers should
// treat it as nothing to handle.
std::optional<Media3VodEvent> parseMedia3VodEvent(const QVariant& raw)
{
    const auto env = envelope(raw);
    if (!env)
        return std::nullopt;
    const QString& type = env->type;
    // A missing key gives an invalid QVariant, which the readers below turn into their default or
    // into "none", so the branches need no separate test for presence.
    const auto v = [&](const char* key) { return env->fields.value(QLatin1String(key)); };

    Media3VodEvent event;
    // Both ids travel with every event so that the receiver can recognise one that belongs to an
    // earlier session or open.
    event.sessionId = env->sessionId;
    event.openId = env->openId;

    if (type == QLatin1String("timeline")) {
        event.body = Media3VodTimeline{orUnknown(v("durationMs")), flag(v("seekable"))};
    } else if (type == QLatin1String("position")) {
        const auto position = intOrNone(v("positionMs"));
        static const QStringList states = {QStringLiteral("idle"), QStringLiteral("buffering"), QStringLiteral("ready"),
                                           QStringLiteral("ended")};
        const QVariant state = v("state");
        // The state word is validated but not stored: an unknown word rejects the whole message,
        // even if its position is good.
        if (!position || state.typeId() != QMetaType::QString || !states.contains(state.toString()))
            return std::nullopt;
        Media3VodPosition p;
        p.positionMs = std::max<qint64>(*position, 0);
        p.durationMs = orUnknown(v("durationMs"));
        p.bufferedMs = natural(v("bufferedMs"));
        p.seekable = flag(v("seekable"));
        p.playWhenReady = flag(v("playWhenReady"));
        event.body = p;
    } else if (type == QLatin1String("seek")) {
        // Only the end of a seek becomes an event; other phases are dropped here.
        if (text(v("phase")) != QLatin1String("done"))
            return std::nullopt;
        QString reason = token(v("reason"), 12);
        if (reason.isEmpty())
            reason = QStringLiteral("seek");
        event.body = Media3VodSeekDone{intOr(v("toMs"), 0), reason};
    } else if (type == QLatin1String("completed")) {
        event.body = Media3VodCompleted{};
    } else if (type == QLatin1String("speed")) {
        // The speed must be a number for the message to count, but the event carries no value,
        // only the fact that it arrived.
        if (!isNumber(v("speed")))
            return std::nullopt;
        event.body = Media3VodSpeed{};
    } else if (type == QLatin1String("source")) {
        Media3VodSource s;
        const QString ranges = text(v("acceptRanges"));
        // Only these three words are passed on. Any other header text leaves the member at its
        // default, so later comparisons deal with a closed set.
        if (ranges == QLatin1String("bytes") || ranges == QLatin1String("none") || ranges == QLatin1String("absent"))
            s.acceptRanges = ranges;
        s.contentLength = orUnknown(v("contentLength"));
        s.status = clampedInt(intOr(v("status"), 0));
        s.redirects = clampedInt(natural(v("redirects")));
        s.contentType = media3Mime(text(v("contentType")));
        event.body = s;
    } else if (type == QLatin1String("rangeIgnored")) {
        event.body = Media3VodRangeIgnored{natural(v("positionBytes")), clampedInt(intOr(v("status"), 0))};
    } else if (type == QLatin1String("state")) {
        if (!intOrNone(v("pwReason")))
            return std::nullopt;
        // As with speed, the reason is only checked for presence and the body stays empty.
        event.body = Media3VodStateExtra{};
    } else if (type == QLatin1String("error")) {
        const auto position = intOrNone(v("positionMs"));
        if (!position)
            return std::nullopt;
        event.body = Media3VodErrorExtra{std::max<qint64>(*position, 0), clampedInt(intOr(v("code"), 0)), token(v("detail"), 120)};
    } else if (type == QLatin1String("tracks")) {
        if (!intOrNone(v("rev")))
            return std::nullopt;
        event.body = tracksOf(env->fields);
    } else if (type == QLatin1String("cues")) {
        const QVariant cue = v("text");
        // An empty string is a valid cue and yields an event with empty text, whereas a missing or
        // non-string value yields no event. The difference matters to a receiver that clears its
        // subtitle on empty text.
        if (cue.typeId() != QMetaType::QString)
            return std::nullopt;
        event.body = Media3VodCues{media3Cue(cue.toString())};
    } else {
        return std::nullopt;
    }
    return event;
}

// Same parsing, with the result wrapped for code that passes events as QVariant. The variant holds
// a Media3VodEvent, and a rejected message gives no variant at all, not an invalid one.
std::optional<QVariant> media3VodEventVariant(const QVariant& raw)
{
    auto event = parseMedia3VodEvent(raw);
    if (!event)
        return std::nullopt;
    return QVariant::fromValue(*event);
}

bool media3IsRangeGuardError(int code, const QString& detail)
{
    // Both parts must match, because the code alone can come from other causes. A substring test
    // is enough for the name, so a package prefix or trailing message text does not hinder it.
    return code == 2008 && detail.contains(QLatin1String("RangeGuardException"));
}

// Never returns an empty string: known codes pass unchanged, others are cleaned and limited to 24,
// and if nothing is left the result is INTERNAL.
QString media3VodErrorCode(const QString& code)
{
    static const QStringList known = {
        QStringLiteral("NOT_VOD"),           QStringLiteral("NOT_SEEKABLE"),  QStringLiteral("STALE_TRACKS"),
        QStringLiteral("UNSUPPORTED_TRACK"), QStringLiteral("MODE_MISMATCH"), QStringLiteral("NO_SESSION"),
        QStringLiteral("BAD_ARGS"),          QStringLiteral("OPEN_FAILED"),   QStringLiteral("INTERNAL"),
    };
    if (known.contains(code))
        return code;
    const QString cleaned = media3Token(code, 24);
    return cleaned.isEmpty() ? QStringLiteral("INTERNAL") : cleaned;
}

// Makes a one-line label of at most max UTF-16 units. Runs of blanks and control characters shrink
// to one space, and none remains at either end: "  A", two tabs, "B " becomes "A B" with a max of
// 10. With a max of 2 the loop stops after "A" and the space, and the final trim leaves "A".
QString media3Display(const QString& text, int max)
{
    if (text.isEmpty() || max < 1)
        return {};
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), max));
    int count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && count < max; ++i) {
        const char16_t u = text.at(i).unicode();
        // Covers control characters, the no-break space and the line and paragraph separators.
        // Testing that the output is not empty drops leading blanks; testing its last character
        // merges runs.
        if (u <= 32 || (u >= 127 && u <= 160) || u == 0x2028 || u == 0x2029) {
            if (!out.isEmpty() && !out.endsWith(QLatin1Char(' '))) {
                out.append(QLatin1Char(' '));
                ++count;
            }
            continue;
        }
        // Invisible and direction-changing characters vanish without leaving a space, so they
        // neither split a word nor reorder the text around the label.
        if ((u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF)
            continue;
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                // A pair is added whole or not at all. With a max of 3 and two units used, an
                // emoji would need 4, so the loop ends there; carrying on with shorter characters
                // would leave a gap in the text.
                if (count + 2 > max)
                    break;
                out.append(text.at(i));
                out.append(text.at(i + 1));
                count += 2;
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(u))
            continue;
        out.append(QChar(u));
        ++count;
    }
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

// Cleans subtitle text but keeps its line structure. Blanks and breaks are only remembered, and
// one separator is written when the next visible character arrives, so leading, trailing and
// repeated ones disappear. "Hi", a space, two line feeds, two spaces and "you" give "Hi", one line
// feed, "you".
QString media3Cue(const QString& text)
{
    QString out;
    bool pendingBreak = false;
    bool pendingSpace = false;
    int count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp)) {
            // Half of a surrogate pair on its own is dropped, since appending it would make the
            // string invalid UTF-16.
            if (i + 1 >= n || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                continue;
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isLowSurrogate(cp)) {
            continue;
        }
        // This test and the blank test must come before the control character filter below, which
        // would otherwise swallow line feeds, carriage returns and tabs.
        if (cp == 0x0A || cp == 0x0D || cp == 0x2028 || cp == 0x2029) {
            pendingBreak = true;
            pendingSpace = false;
            continue;
        }
        if (cp == 0x20 || cp == 0x09 || cp == 0xA0) {
            pendingSpace = true;
            continue;
        }
        // Skipping leaves the pending flags alone, so a separator seen before such a character
        // still takes effect. Joiners, direction marks and isolates are not in this list, because
        // scripts that join letters or run right to left need them.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x200B || (cp >= 0x202A && cp <= 0x202E) || cp == 0xFEFF)
            continue;
        const bool separate = !out.isEmpty() && (pendingBreak || pendingSpace);
        // Adds up everything this step would write before writing it. At 10 units, an emoji after
        // a line break needs 10 + 1 + 1 + 1 = 13; if that passes the limit, neither the separator
        // nor half a pair is left at the end.
        const int next = count + 1 + (cp > 0xFFFF ? 1 : 0) + (separate ? 1 : 0);
        if (next > kMedia3CueMaxUnits)
            break;
        // A break outranks a space when both are pending, so blanks at the start of a new line do
        // not join it to the previous one.
        if (separate)
            out.append(pendingBreak ? QLatin1Char('\n') : QLatin1Char(' '));
        if (cp > 0xFFFF) {
            out.append(QChar::highSurrogate(cp));
            out.append(QChar::lowSurrogate(cp));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        count = next;
        pendingBreak = false;
        pendingSpace = false;
    }
    // Direction marks are kept above, so a cue may consist of nothing visible. Such a cue counts
    // as empty, as otherwise a blank subtitle would be shown.
    const bool onlyMarks = std::all_of(out.begin(), out.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == '\n' || u == ' ' || u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x2066 && u <= 0x2069);
    });
    return onlyMarks ? QString() : out;
}

// Returns a new snapshot and leaves this one untouched. An empty member of the change means
// "keep", so it cannot also mean "remove"; fields that may be absent therefore have a separate
// clear flag.
Media3VodSnapshot Media3VodSnapshot::copyWith(const Change& c) const
{
    Media3VodSnapshot s = *this;
    // Tests whether a value is present, not whether it is true, so an explicit false or 0 is
    // written.
    const auto set = [](auto& field, const auto& value) {
        if (value)
            field = *value;
    };
    set(s.phase, c.phase);
    if (c.textureId)
        s.textureId = c.textureId;
    if (c.videoSize)
        s.videoSize = c.videoSize;
    set(s.firstFrame, c.firstFrame);
    set(s.buffering, c.buffering);
    set(s.playing, c.playing);
    set(s.playWhenReady, c.playWhenReady);
    set(s.completed, c.completed);
    set(s.muted, c.muted);
    if (c.failure)
        s.failure = c.failure;
    if (c.videoDecoder)
        s.videoDecoder = c.videoDecoder;
    if (c.decoderHardware)
        s.decoderHardware = c.decoderHardware;
    if (c.decodedWidth)
        s.decodedWidth = c.decodedWidth;
    if (c.decodedHeight)
        s.decodedHeight = c.decodedHeight;
    set(s.audioMissing, c.audioMissing);
    set(s.attempt, c.attempt);
    set(s.openId, c.openId);
    set(s.coverFailsafeFired, c.coverFailsafeFired);
    set(s.canSeek, c.canSeek);
    set(s.rangeState, c.rangeState);
    set(s.resumeSkipped, c.resumeSkipped);
    if (c.resumedFrom)
        s.resumedFrom = c.resumedFrom;
    if (c.tracks)
        s.tracks = c.tracks;
    if (c.fallback)
        s.fallback = c.fallback;

    // Clears run after all assignments and so win when one change does both: textureId 7 together
    // with clearTexture ends without a texture. Keep this order when adding fields.
    if (c.clearTexture)
        s.textureId.reset();
    // The decoded width and height go with the video size, so that no measurement of the earlier
    // picture outlives it.
    if (c.clearVideoSize) {
        s.videoSize.reset();
        s.decodedWidth.reset();
        s.decodedHeight.reset();
    }
    if (c.clearDecoder) {
        s.videoDecoder.reset();
        s.decoderHardware.reset();
    }
    if (c.clearFailure)
        s.failure.reset();
    if (c.clearResumedFrom)
        s.resumedFrom.reset();
    if (c.clearTracks)
        s.tracks.reset();
    if (c.clearFallback)
        s.fallback.reset();
    return s;
}

// Tracks are compared by pointer: two lists with the same content in different objects make the
// snapshots unequal, which avoids a deep comparison. A new snapshot field has to be added here, or
// changes to it go unnoticed by code that compares.
bool Media3VodSnapshot::operator==(const Media3VodSnapshot& o) const
{
    // QSizeF compares with a fuzzy tolerance; the snapshot wants exact values.
    const auto sameSize = [](const std::optional<QSizeF>& a, const std::optional<QSizeF>& b) {
        if (a.has_value() != b.has_value())
            return false;
        return !a || (a->width() == b->width() && a->height() == b->height());
    };
    return phase == o.phase && textureId == o.textureId && sameSize(videoSize, o.videoSize) && firstFrame == o.firstFrame
        && buffering == o.buffering && playing == o.playing && playWhenReady == o.playWhenReady
        && completed == o.completed && muted == o.muted && failure == o.failure && videoDecoder == o.videoDecoder
        && decoderHardware == o.decoderHardware && decodedWidth == o.decodedWidth && decodedHeight == o.decodedHeight
        && audioMissing == o.audioMissing && attempt == o.attempt && openId == o.openId
        && coverFailsafeFired == o.coverFailsafeFired && canSeek == o.canSeek && rangeState == o.rangeState
        && resumeSkipped == o.resumeSkipped && resumedFrom == o.resumedFrom && tracks.get() == o.tracks.get()
        && fallback == o.fallback;
}

// Must give equal snapshots equal hashes, so it may use only what operator== compares. It may use
// less: of a failure only its presence, code and name are mixed in, and the remaining differences
// are left to the comparison.
size_t qHash(const Media3VodSnapshot& s, size_t seed)
{
    QtPrivate::QHashCombine combine;
    size_t h = seed;
    h = combine(h, int(s.phase));
    h = combine(h, s.textureId.value_or(-1));
    h = combine(h, s.videoSize ? s.videoSize->width() : -1.0);
    h = combine(h, s.videoSize ? s.videoSize->height() : -1.0);
    // Each flag has its own bit, so different combinations cannot cancel out. The decoder's
    // hardware flag takes two, 11 for the value and 12 for its presence, which keeps "software"
    // apart from "unknown".
    h = combine(h, (int(s.firstFrame) << 0) | (int(s.buffering) << 1) | (int(s.playing) << 2) | (int(s.playWhenReady) << 3)
                       | (int(s.completed) << 4) | (int(s.muted) << 5) | (int(s.audioMissing) << 6)
                       | (int(s.coverFailsafeFired) << 7) | (int(s.canSeek) << 8) | (int(s.resumeSkipped) << 9)
                       | (int(s.failure.has_value()) << 10) | (int(s.decoderHardware.value_or(false)) << 11)
                       | (int(s.decoderHardware.has_value()) << 12));
    h = combine(h, s.failure ? s.failure->code : 0);
    h = combine(h, s.failure ? s.failure->codeName : QString());
    h = combine(h, s.videoDecoder.value_or(QString()));
    h = combine(h, s.decodedWidth.value_or(-1));
    h = combine(h, s.decodedHeight.value_or(-1));
    h = combine(h, s.attempt);
    h = combine(h, s.openId);
    h = combine(h, int(s.rangeState));
    h = combine(h, s.resumedFrom ? qint64(s.resumedFrom->count()) : qint64(-1));
    // Hashes the address, in line with the pointer comparison in operator==.
    h = combine(h, quintptr(s.tracks.get()));
    h = combine(h, s.fallback.value_or(QString()));
    return h;
}
