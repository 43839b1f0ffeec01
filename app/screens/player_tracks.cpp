// The player's audio and subtitle tracks: the automatic choice from the
// audio and subtitle memories when a film or an episode lists its tracks,
// remembering the user's picks, the track picker and the quality picker.

#include "screens/player_screen.h"

#include "services/audio_prefs.h"
#include "services/storage_service.h"
#include "services/subtitle_prefs.h"
#include "utils/audio_memory_policy.h"
#include "services/audio_title_key.h"
#include "utils/compat_subtitle_policy.h"
#include "utils/frame_scheduler.h"

#include <QHash>
#include <QPointer>

#include <exception>

namespace {
bool realTrack(const EngineTrack& t) { return t.id != QLatin1String("auto") && t.id != QLatin1String("no"); }

QList<EngineTrack> tracksOfType(const PlayerEngine* engine, const QString& type)
{
    QList<EngineTrack> out;
    if (!engine)
        return out;
    const QList<EngineTrack> all = engine->tracks();
    for (const EngineTrack& t : all)
        if (t.type == type && realTrack(t))
            out.append(t);
    return out;
}

QString selectedId(const QList<EngineTrack>& tracks)
{
    for (const EngineTrack& t : tracks)
        if (t.selected)
            return t.id;
    return QStringLiteral("no");
}

struct QualityOption {
    const char* value;
    const char* label;
    const char* hint;
};
constexpr QualityOption kQualities[] = {
    {"auto", "Auto", "Best for your device"},
    {"high", "High", "Up to 4K — strong devices"},
    {"medium", "Medium", "Up to 1080p"},
    {"low", "Low", "Lowest — save data"},
};
} // namespace

QString PlayerController::labelFor(const std::optional<QString>& title, const std::optional<QString>& language, const QString& fallback)
{
    QStringList parts;
    const QString t = title ? title->trimmed() : QString();
    if (!t.isEmpty())
        parts << t;
    const QString l = language ? language->trimmed() : QString();
    if (!l.isEmpty() && l != QLatin1String("und"))
        parts << u'(' + l + u')';
    return parts.isEmpty() ? fallback : parts.join(u' ');
}

CompatAudioTrack PlayerController::audioView(const EngineTrack& track)
{
    return CompatAudioTrack{track.id, track.lang, track.title, track.isDefault, track.channels};
}

void PlayerController::showSnack(const QString& text, int ms)
{
    if (_deps.snack)
        _deps.snack(text, ms);
}

// ---------------------------------------------------------------- memories

void PlayerController::startTrackMemories()
{
    if (!resumable())
        return;
    try {
        AudioPrefs::ensureLoaded();
        SubtitlePrefs::ensureLoaded();
    } catch (const std::exception& e) {
        log(QStringLiteral("[player] track memories not loaded: ") + QString::fromUtf8(e.what()));
    }
}

std::optional<QString> PlayerController::audioKey()
{
    if (!_audKeyDone) {
        _audKeyDone = true;
        _audKey = AudioTitleKey::of(_title, _type);
    }
    return _audKey;
}

void PlayerController::onEngineTracks()
{
    if (!mounted() || !resumable())
        return;
    onAudioTracks();
    onSubtitleTracks();
}

void PlayerController::onAudioTracks()
{
    if (tracksOfType(_engine.get(), QStringLiteral("audio")).isEmpty())
        _audioApplied = false; // the list that follows a reopen is handled again
    else
        applyAudioMemory();
}

void PlayerController::applyAudioMemory()
{
    if (!resumable() || _audioApplied || !_engine || _exiting || !AudioPrefs::loaded())
        return;
    try {
        const QList<EngineTrack> tracks = tracksOfType(_engine.get(), QStringLiteral("audio"));
        QList<CompatAudioTrack> views;
        for (const EngineTrack& t : tracks)
            views << audioView(t);
        if (views.size() < 2)
            return;
        const std::optional<AudioMemo> memo = AudioPrefs::lookup(audioKey());
        const CompatAudioDecision d = CompatAudioPolicy::decide(views, memo, _audioPick);
        _audioApplied = true;
        if (d.kind == CompatAudioKind::select)
            selectTrack(QStringLiteral("aid"), d.id);
    } catch (const std::exception& e) {
        log(QStringLiteral("[player] audio choice failed: ") + QString::fromUtf8(e.what()));
    }
}

void PlayerController::rememberAudioPick(const EngineTrack& track)
{
    if (!resumable())
        return;
    try {
        _audioPick = track.id;
        if (const auto memo = CompatAudioPolicy::memoOf(audioView(track)))
            AudioPrefs::remember(audioKey(), memo->language, memo->labelKey);
    } catch (const std::exception& e) {
        log(QStringLiteral("[player] audio pick not remembered: ") + QString::fromUtf8(e.what()));
    }
}

void PlayerController::onSubtitleTracks()
{
    if (tracksOfType(_engine.get(), QStringLiteral("sub")).isEmpty())
        _subApplied = false;
    else
        applySubtitleMemory();
}

void PlayerController::applySubtitleMemory()
{
    if (!resumable() || _subApplied || !_engine || _exiting || !SubtitlePrefs::loaded())
        return;
    try {
        const QList<EngineTrack> tracks = tracksOfType(_engine.get(), QStringLiteral("sub"));
        if (tracks.isEmpty())
            return;
        QList<CompatSubTrack> views;
        for (const EngineTrack& t : tracks)
            views << CompatSubTrack{t.id, t.lang, t.title, t.isDefault, t.image, t.codec};
        const CompatSubDecision d = CompatSubtitlePolicy::decide(views, !_subsOn, _subPick, SubtitlePrefs::language());
        _subApplied = true;
        if (d.kind == CompatSubKind::select)
            selectTrack(QStringLiteral("sid"), d.id);
        else if (d.kind == CompatSubKind::off)
            selectTrack(QStringLiteral("sid"), QStringLiteral("no"));
    } catch (const std::exception& e) {
        log(QStringLiteral("[player] subtitle choice failed: ") + QString::fromUtf8(e.what()));
    }
}

void PlayerController::rememberSubtitlePick(const std::optional<EngineTrack>& track)
{
    if (!resumable())
        return;
    try {
        if (!track) {
            _subsOn = false;
            _subPick.clear();
            SubtitlePrefs::forgetLanguage();
            return;
        }
        _subsOn = true;
        _subPick = track->id;
        // A track of unknown language is switched to but not remembered.
        if (!CompatSubtitlePolicy::languageOf(track->lang).isEmpty())
            SubtitlePrefs::rememberLanguage(track->lang);
    } catch (const std::exception& e) {
        log(QStringLiteral("[player] subtitle pick not remembered: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> PlayerController::selectTrack(QString property, QString id)
{
    // A failed switch is the engine's matter: logged here, never thrown on.
    auto alive = _alive;
    std::shared_ptr<PlayerEngine> engine = _engine;
    if (!engine)
        co_return;
    bool ok = false;
    QString why;
    try {
        auto setting = engine->setProperty(property, id);
        ok = co_await setting;
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    } catch (...) {
        why = QStringLiteral("unknown error");
    }
    if (!*alive || ok)
        co_return;
    log(QStringLiteral("[player] track switch failed: ") + property + u'=' + id + (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
}

// ---------------------------------------------------------------- track picker

void PlayerController::showTrackPicker()
{
    if (!_engine || !mounted() || live() || _exiting)
        return;
    const QList<EngineTrack> audio = tracksOfType(_engine.get(), QStringLiteral("audio"));
    const QList<EngineTrack> subs = tracksOfType(_engine.get(), QStringLiteral("sub"));
    if (audio.isEmpty() && subs.isEmpty()) {
        showSnack(QStringLiteral("No alternate tracks available"), 4000);
        return;
    }
    const QString audioId = selectedId(audio);
    const QString subId = selectedId(subs);
    QVariantList rows;
    QList<EngineTrack> behind;
    auto header = [&rows](const QString& label) {
        rows << QVariantMap{{QStringLiteral("kind"), QStringLiteral("header")}, {QStringLiteral("label"), label},
                            {QStringLiteral("selected"), false}, {QStringLiteral("id"), QString()}, {QStringLiteral("order"), -1}};
    };
    auto row = [&rows, &behind](const QString& kind, const QString& label, bool selected, const EngineTrack& track) {
        rows << QVariantMap{{QStringLiteral("kind"), kind}, {QStringLiteral("label"), label}, {QStringLiteral("selected"), selected},
                            {QStringLiteral("id"), track.id}, {QStringLiteral("order"), int(behind.size())}};
        behind << track;
    };
    if (!audio.isEmpty()) {
        header(QStringLiteral("Audio"));
        for (const EngineTrack& t : audio)
            row(QStringLiteral("audio"), labelFor(t.title, t.lang, QStringLiteral("Audio")), t.id == audioId, t);
    }
    if (!subs.isEmpty()) {
        header(QStringLiteral("Subtitles"));
        EngineTrack off;
        off.id = QStringLiteral("no");
        off.type = QStringLiteral("sub");
        row(QStringLiteral("off"), QStringLiteral("Off"), false, off); // never shown as chosen
        for (const EngineTrack& t : subs)
            row(QStringLiteral("sub"), labelFor(t.title, t.lang, QStringLiteral("Subtitle")), t.id == subId, t);
    }
    _trackRows = rows;
    _pickerTracks = behind;
    _qualityPickerOpen = false;
    _trackPickerOpen = true;
    emit pickerChanged();
    logPickerShown(QStringLiteral("tracks"));
}

void PlayerController::logPickerShown(const QString& which) const
{
    // Said once a frame that holds the picker has been drawn.
    const std::function<void(const QString&)> say = _deps.log;
    if (!say)
        return;
    const QString line = QStringLiteral("PLAYER picker ") + which + QStringLiteral(" shown");
    FrameScheduler::instance().addAfterChangeDrawnCallback([say, line](qint64) { say(line); });
}

void PlayerController::pickTrackRow(int order)
{
    if (!_trackPickerOpen || order < 0 || order >= _pickerTracks.size())
        return;
    const EngineTrack track = _pickerTracks.at(order);
    QString kind;
    for (const QVariant& v : std::as_const(_trackRows)) {
        const QVariantMap m = v.toMap();
        if (m.value(QStringLiteral("order")).toInt() == order)
            kind = m.value(QStringLiteral("kind")).toString();
    }
    // The picker closes first, then the pick is remembered and switched.
    dismissPicker();
    if (kind == QLatin1String("audio")) {
        rememberAudioPick(track);
        selectTrack(QStringLiteral("aid"), track.id);
    } else if (kind == QLatin1String("off")) {
        rememberSubtitlePick(std::nullopt);
        selectTrack(QStringLiteral("sid"), QStringLiteral("no"));
    } else if (kind == QLatin1String("sub")) {
        rememberSubtitlePick(track);
        selectTrack(QStringLiteral("sid"), track.id);
    }
}

void PlayerController::dismissPicker()
{
    if (!_trackPickerOpen && !_qualityPickerOpen)
        return;
    _trackPickerOpen = _qualityPickerOpen = false;
    _trackRows.clear();
    _pickerTracks.clear();
    log(QStringLiteral("PLAYER picker closed"));
    emit pickerChanged();
}

// ---------------------------------------------------------------- quality

QVariantList PlayerController::qualityRows() const
{
    QVariantList rows;
    int order = 0;
    for (const QualityOption& q : kQualities) {
        const QString value = QString::fromLatin1(q.value);
        rows << QVariantMap{{QStringLiteral("value"), value},
                            {QStringLiteral("label"), QString::fromUtf8(q.label)},
                            {QStringLiteral("hint"), QString::fromUtf8(q.hint)},
                            {QStringLiteral("selected"), value == _quality},
                            {QStringLiteral("order"), order++}};
    }
    return rows;
}

void PlayerController::onQualityPressed()
{
    if (!mounted() || _exiting)
        return;
    if (_adaptive)
        showQualityPicker();
    else
        showSnack(QStringLiteral("This channel has a single quality"), 2000);
}

void PlayerController::showQualityPicker()
{
    if (!mounted() || _exiting)
        return;
    _trackPickerOpen = false;
    _trackRows.clear();
    _pickerTracks.clear();
    _qualityPickerOpen = true;
    emit pickerChanged();
    logPickerShown(QStringLiteral("quality"));
}

void PlayerController::pickQualityRow(int order)
{
    if (!_qualityPickerOpen || order < 0 || order >= int(std::size(kQualities)))
        return;
    dismissPicker();
    changeQuality(QString::fromLatin1(kQualities[order].value));
}

QCoro::Task<void> PlayerController::changeQuality(QString value)
{
    auto alive = _alive;
    if (value == _quality || !mounted() || _switchingRung)
        co_return;
    _quality = value;
    emit pickerChanged();
    try {
        StorageService::instance().setQualityPref(value);
    } catch (const std::exception& e) {
        log(QStringLiteral("[player] quality not stored: ") + QString::fromUtf8(e.what()));
    }
    std::shared_ptr<PlayerEngine> engine = _engine;
    if (!engine)
        co_return; // applies to the next open
    const QString bitrate = _deps.hlsBitrateFor ? _deps.hlsBitrateFor(value) : QStringLiteral("max");
    bool ok = false;
    try {
        auto setting = engine->setProperty(QStringLiteral("hls-bitrate"), bitrate);
        ok = co_await setting;
    } catch (const std::exception& e) {
        log(QStringLiteral("[player] hls-bitrate failed: ") + QString::fromUtf8(e.what()));
    }
    if (!*alive || !mounted() || _exiting)
        co_return;
    if (!ok)
        log(QStringLiteral("[player] hls-bitrate=") + bitrate + QStringLiteral(" refused"));
    log(QStringLiteral("PLAYER quality ") + value + QStringLiteral(" hls-bitrate=") + bitrate + QStringLiteral(" id=") + idForLog());
    if (live())
        _liveEdgeJumped = false;
    else
        rearmResume();
    cancel(_reopenTimer);
    _retryStep = 0;
    _busy = false;
    auto opening = performOpen();
    co_await opening;
}
