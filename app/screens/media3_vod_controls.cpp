// The native film screen's controls overlay: what it shows (top bar, seek
// row, transport row, caption, notices), its keys and taps, showing and
// hiding, seeking and scrubbing on the seek bar, the track dialog and the
// subtitle key.
#include "screens/media3_vod_screen.h"

#include "l10n/l10n_qml.h"
#include "media3/media3_track_choice.h"
#include "models/text_sanitizer.h"
#include "services/display_title.h"
#include "services/subtitle_prefs.h"
#include "utils/app_restart.h"
#include "utils/playback_format.h"
#include "utils/player_timers.h"

#include <QPointer>

namespace {

const AppLocalizations& strings() { return L10nQml::instance().strings(); }

QString seconds(L10nKey key, int s) { return strings().fill(key, {{u"s", QString::number(s)}}); }

// Icons are glyph strings that read left to right in every language (a
// leading mark keeps "+10" from turning into "10+" right to left).
QVariantMap control(int index, const QString& glyph, const QString& label)
{
    const QString icon = QChar(0x200E) + glyph;
    return {{QStringLiteral("key"), QStringLiteral("media3vod-ctl-%1").arg(index)},
            {QStringLiteral("index"), index},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("label"), label}};
}

// The running timer is cancelled before it is replaced, so a notice shown again gets its full time
// and the earlier callback cannot clear it too soon.
void restart(std::shared_ptr<PlayerTimer>& timer, PlayerTimers& timers, int ms, std::function<void()> fire)
{
    if (timer)
        timer->cancel();
    timer = timers.start(ms, false, std::move(fire));
}

// A subtitle pick remembers its language; none forgets it.
void rememberPick(const std::optional<Media3VodTextTrack>& track)
{
    // A picked track without a language also forgets, so the language of an earlier pick does not
    // stay behind.
    if (!track || track->language.isEmpty())
        SubtitlePrefs::forgetLanguage();
    else
        SubtitlePrefs::rememberLanguage(track->language);
}

} // namespace

// ------------------------------------------------------------- what shows

QString Media3VodScreen::title() const
{
    const Channel& c = _inputs.channel;
    // Any type other than "series" is titled as a movie.
    const QString kind = c.type == QLatin1String("series") ? QStringLiteral("episode") : QStringLiteral("movie");
    return DisplayTitle::of(TextSanitizer::clean(c.name), kind).line();
}

bool Media3VodScreen::titleRightToLeft() const { return title().isRightToLeft(); }

QVariantList Media3VodScreen::topControls() const
{
    const bool muted = _controller->snapshot().muted;
    QVariantList out{
        control(VodFocus::back, QStringLiteral("\u2190"), strings().text(L10nKey::settingsBack)),
        control(VodFocus::fit, QStringLiteral("\u2922"), strings().text(L10nKey::vodAspect)),
        control(VodFocus::mute, muted ? QStringLiteral("\u2715") : QStringLiteral("\u266A"),
                strings().text(muted ? L10nKey::vodUnmute : L10nKey::vodMute)),
    };
    // The key and tap policies get the same `offerStandard()` answer, which keeps the focusable
    // controls in step with the ones listed here.
    if (offerStandard())
        out << control(VodFocus::standard, QStringLiteral("\u21C4"), strings().text(L10nKey::media3UseStandard));
    return out;
}

QString Media3VodScreen::primaryLabel() const
{
    const auto& s = _controller->snapshot();
    // Completion is tested first, so a finished film offers the replay even if `playWhenReady` is
    // still set. After that the label follows the wish to play, not whether the picture moves: a
    // film that buffers with `playWhenReady` set still says pause.
    if (s.completed)
        return strings().text(L10nKey::vodReplay);
    return strings().text(s.playWhenReady ? L10nKey::vodPause : L10nKey::playWord);
}

QVariantList Media3VodScreen::transport() const
{
    const auto& s = _controller->snapshot();
    const QString primaryIcon = s.completed ? QStringLiteral("\u21BA") : s.playWhenReady ? QStringLiteral("\u275A\u275A")
                                                                                        : QStringLiteral("\u25B6");
    QVariantList out{
        control(VodFocus::rewind30, QStringLiteral("\u221230"), seconds(L10nKey::vodSeekBackSeconds, kBigStepSeconds)),
        control(VodFocus::rewind10, QStringLiteral("\u221210"), seconds(L10nKey::vodSeekBackSeconds, kSeekStepSeconds)),
        control(VodFocus::primary, primaryIcon, primaryLabel()),
        control(VodFocus::forward10, QStringLiteral("+10"), seconds(L10nKey::vodSeekForwardSeconds, kSeekStepSeconds)),
        control(VodFocus::forward30, QStringLiteral("+30"), seconds(L10nKey::vodSeekForwardSeconds, kBigStepSeconds)),
        control(VodFocus::tracks, QStringLiteral("CC"), strings().text(L10nKey::vodTracks)),
    };
    for (QVariant& v : out) {
        // `toMap` gives a copy, so the changed map has to be stored back into the list.
        QVariantMap m = v.toMap();
        m.insert(QStringLiteral("primary"), m.value(QStringLiteral("index")).toInt() == VodFocus::primary);
        v = m;
    }
    return out;
}

QString Media3VodScreen::caption() const
{
    // The focus value serves directly as the position in `transport()`. The VodFocus values from
    // `rewind30` to `tracks` must therefore start at 0 and keep the order of that list; changing
    // one without the other shows the wrong caption or reads past the end.
    if (_focus >= VodFocus::rewind30 && _focus <= VodFocus::tracks)
        return transport().at(_focus).toMap().value(QStringLiteral("label")).toString();
    if (_focus == VodFocus::seekBar && barAvailable())
        return strings().text(L10nKey::vodSeekHint);
    return {};
}

// With a duration of 0 there is no scale to place a position on, so the bar stays unavailable even
// when the controller can seek.
bool Media3VodScreen::barAvailable() const { return _controller->canSeek() && _controller->durationMs() > 0; }

bool Media3VodScreen::seekEnabled() const
{
    // Takes the seek flag from the snapshot, where `barAvailable` asks the controller's own
    // method.
    return _controller->snapshot().canSeek && _controller->durationMs() > 0;
}

QVariantList Media3VodScreen::pills() const
{
    QVariantList out;
    // The card hides the notices without ending them: their timers run on, and one whose time is
    // not over shows again if the card goes.
    if (cardShowing())
        return out;
    auto add = [&out](const char* key, const QString& text) {
        out << QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)}, {QStringLiteral("text"), text}};
    };
    // This notice has no timer and stays for as long as the snapshot reports the missing audio
    // over a shown picture.
    if (_controller->snapshot().audioMissing && pictureShows())
        add("media3vod-no-audio-pill", strings().text(L10nKey::media3NoAudio));
    if (_resumePill)
        add("media3vod-resume-pill", strings().fill(L10nKey::resumedFrom, {{u"t", PlaybackFormat::clockMs(*_resumePill)}}));
    if (_resumeSkippedPill)
        add("media3vod-resume-skipped-pill", strings().text(L10nKey::vodResumeSkipped));
    if (_seekPill)
        add("media3vod-seek-pill", strings().text(L10nKey::vodSeekUnavailable));
    if (_subsPill)
        add("media3vod-subs-pill", *_subsPill);
    if (_fitPill)
        add("media3vod-fit-pill", *_fitPill);
    return out;
}

// ------------------------------------------------------------ frames

void Media3VodScreen::updateFrame()
{
    // Nothing on the bar is visible while the controls are hidden, so the work is skipped unless a
    // scrub still needs current values.
    if (!_mounted || (!_controlsVisible && !scrubRunning()))
        return;
    const bool available = barAvailable();
    if (available != _barAvailable || !_barSeen) {
        // The first pass only records the state. Later flips emit `changed`, since the caption and
        // the key handling depend on the bar being available.
        const bool first = !_barSeen;
        _barSeen = true;
        _barAvailable = available;
        if (!first)
            emit changed();
    }
    _bar->setCanSeek(_controller->canSeek());
    const Media3VodProgress& p = _controller->progress();
    _bar->setProgress(p.positionMs, p.durationMs, p.aheadMs);
}

// The bar's scrub began or ended: the overlay stays while it runs and
// counts its five seconds again once it is over.
void Media3VodScreen::onScrubbingChanged()
{
    const bool now = _bar->scrubbing();
    // A signal without a real flip stops here, so it cannot start the auto-hide count again.
    if (now == _wasScrubbing)
        return;
    _wasScrubbing = now;
    if (now) {
        if (_autoHide) {
            _autoHide->cancel();
            _autoHide.reset();
        }
    } else if (_mounted && !_exiting) {
        restartAutoHide();
    }
    emit changed();
}

void Media3VodScreen::firstFrameShown()
{
    emit rootFocusWanted();
}

void Media3VodScreen::closeApp() { closeAppNow(); }

// ------------------------------------------------------------------ keys

std::optional<VodKey> Media3VodScreen::vodKeyOf(const TvKeyEvent& e) const
{
    switch (e.logicalKey) {
    case Qt::Key_Left: return VodKey::left;
    case Qt::Key_Right: return VodKey::right;
    case Qt::Key_Up: return VodKey::up;
    case Qt::Key_Down: return VodKey::down;
    case Qt::Key_MediaTogglePlayPause: return VodKey::mediaPlayPause;
    case Qt::Key_MediaPlay: return VodKey::mediaPlay;
    case Qt::Key_MediaPause: return VodKey::mediaPause;
    case Qt::Key_AudioRewind: return VodKey::mediaRewind;
    case Qt::Key_AudioForward: return VodKey::mediaFastForward;
    default: break;
    }
    // The OK test comes after the fixed keys. A key that matches neither gives no value, and
    // `onKey` then leaves it unhandled.
    if (tvIsOkPress(e))
        return VodKey::ok;
    return std::nullopt;
}

bool Media3VodScreen::scrubOwns(VodKey key) const
{
    // Left and right belong to the scrub only while the bar has the focus and can be seen and
    // used. Elsewhere their repeats and releases do nothing.
    return (key == VodKey::left || key == VodKey::right) && !_exiting && _controlsVisible && _focus == VodFocus::seekBar
           && barAvailable() && !cardShowing();
}

bool Media3VodScreen::onKey(const TvKeyEvent& e)
{
    // The order of the checks in this method matters. Back comes first so that it also works over
    // the failure card and reaches `onBack` during an exit. Only the first press acts; repeats and
    // releases are consumed, so holding the key counts once.
    if (tvIsBackKey(e.logicalKey)) {
        if (e.isDown())
            onBack();
        return true;
    }
    // C with Ctrl, Alt or Meta is not taken as the subtitle key and goes on to the lookup below,
    // while Shift+C still toggles.
    const Qt::KeyboardModifiers chords = Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier;
    if (e.logicalKey == Qt::Key_Subtitle || (e.logicalKey == Qt::Key_C && !(e.modifiers & chords))) {
        if (e.isDown() && !_exiting && !_trackDialogOpen) {
            if (cardShowing())
                emit cardFocusWanted();
            else
                toggleSubtitles();
        }
        return true;
    }
    const std::optional<VodKey> key = vodKeyOf(e);
    if (!key)
        return false;
    // Repeats and releases end here. Only a scrub uses them: a repeat continues one that a first
    // press began, and the release closes it. Holding OK on a button therefore does not trigger it
    // over and over.
    if (!e.isDown()) {
        if (scrubOwns(*key)) {
            const int direction = *key == VodKey::left ? -1 : 1;
            if (e.isRepeat() && scrubRunning())
                scrubStep(direction, true);
            else if (e.isUp())
                scrubRelease();
        }
        return true;
    }
    if (_exiting)
        return true;
    if (cardShowing()) {
        emit cardFocusWanted();
        return true;
    }
    // An OK press that is not a proper activation, or that comes before `_armed` is set, is
    // swallowed and not passed on.
    if (*key == VodKey::ok && !(tvRemoteActivateEvent(e) && _armed))
        return true;
    const VodKeyOutcome outcome = VodUxPolicy::onKey(_controlsVisible, _focus, *key, offerStandard(), barAvailable());
    if (!outcome.handled)
        return false;
    // A press that brings the controls up does nothing else: it returns before the focus moves or
    // an action runs.
    if (outcome.action == VodAction::showControls) {
        showControls();
        return true;
    }
    // A scrub in progress is settled before any other action. Pressing pause in the middle of one
    // first commits the chosen position and then pauses; in the other order the action would run
    // against the old position.
    if (scrubRunning() && outcome.action != VodAction::scrub && outcome.action != VodAction::commitScrub)
        commitScrub();
    if (outcome.focus != _focus)
        setFocus(outcome.focus);
    run(outcome);
    if (outcome.wakeControls)
        restartAutoHide();
    return true;
}

bool Media3VodScreen::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers)
{
    // An auto-repeated press becomes a Repeat and not a Down, so `onKey` sends it to the scrub
    // branch instead of running the action again.
    TvKeyEvent e = TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode);
    e.modifiers = Qt::KeyboardModifiers(modifiers);
    return onKey(e);
}

bool Media3VodScreen::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers)
{
    TvKeyEvent e = TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode);
    e.modifiers = Qt::KeyboardModifiers(modifiers);
    // The release half of an auto-repeat pair is no event of its own; it
    // is consumed wherever its key is.
    if (autoRepeat) {
        // These tests mirror what `onKey` consumes. Passing the event on instead would end a held
        // scrub at each repeat, because `onKey` reads a release as the end of the scrub. A key
        // added to `onKey` needs its match here as well.
        const Qt::KeyboardModifiers chords = Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier;
        return tvIsBackKey(key) || key == Qt::Key_Subtitle || (key == Qt::Key_C && !(e.modifiers & chords))
               || vodKeyOf(e).has_value();
    }
    return onKey(e);
}

void Media3VodScreen::setFocus(int focus)
{
    if (focus == _focus)
        return;
    _focus = focus;
    emit changed();
}

void Media3VodScreen::run(const VodKeyOutcome& outcome)
{
    switch (outcome.action) {
    case VodAction::togglePlayPause: _controller->togglePlayPause(); break;
    case VodAction::play: _controller->play(); break;
    case VodAction::pause: _controller->pause(); break;
    case VodAction::seek: seek(outcome.amount); break;
    // The returned task is not awaited: it runs up to the dialog within this call and resumes by
    // itself once the dialog closes.
    case VodAction::openTracks: openTracks(); break;
    case VodAction::exitPlayer: exit(); break;
    case VodAction::cycleFit: cycleFit(); break;
    case VodAction::toggleMute: _controller->setMuted(!_controller->snapshot().muted); break;
    case VodAction::useStandardPlayer: useStandard(); break;
    // Only the sign of the amount is used, so -30 and -1 both take one step back; the bar decides
    // how far a step goes.
    case VodAction::scrub: scrubStep(outcome.amount < 0 ? -1 : 1, false); break;
    case VodAction::commitScrub:
        // False means there was no scrub to commit, and OK on the bar then acts as play or pause.
        if (!commitScrub())
            _controller->togglePlayPause();
        break;
    case VodAction::none:
    // `onKey` handles `showControls` itself and returns before it gets here.
    case VodAction::showControls: break;
    }
}

void Media3VodScreen::tap(int index)
{
    if (_exiting)
        return;
    // As with the keys, a running scrub is committed before the tapped control acts.
    if (scrubRunning())
        commitScrub();
    run(VodUxPolicy::activate(index, offerStandard()));
    restartAutoHide();
}

void Media3VodScreen::tapPicture()
{
    if (_exiting)
        return;
    if (_controlsVisible)
        hideControls();
    else
        showControls();
}

// --------------------------------------------------------------- seeking

void Media3VodScreen::seek(int seconds)
{
    if (_exiting)
        return;
    if (!_controller->seekBy(seconds))
        noteSeekUnavailable();
}

void Media3VodScreen::seekAbs(qint64 ms)
{
    if (_exiting)
        return;
    if (!_controller->seekToMs(ms))
        noteSeekUnavailable();
    restartAutoHide();
}

void Media3VodScreen::noteSeekUnavailable()
{
    // A refused seek is explained only when the snapshot says the film cannot seek and a picture
    // is shown. A seek refused for another reason stays silent.
    if (!pictureShows() || _controller->snapshot().canSeek)
        return;
    _seekPill = true;
    restart(_seekPillTimer, *_deps.timers, kPillMs, [this] {
        _seekPillTimer.reset();
        _seekPill = false;
        emit changed();
    });
    emit changed();
}

// ------------------------------------------------------------- scrubbing

void Media3VodScreen::scrubStep(int direction, bool held)
{
    // Gives the bar the current position and duration first, so the step does not start from the
    // values of an earlier frame.
    updateFrame();
    _bar->scrubStep(direction, held);
}

void Media3VodScreen::scrubRelease() { _bar->scrubRelease(); }

bool Media3VodScreen::commitScrub()
{
    const bool ran = _bar->commitScrub();
    updateFrame();
    restartAutoHide();
    return ran;
}

void Media3VodScreen::dropScrub() { _bar->dropScrub(); }

void Media3VodScreen::cancelScrub()
{
    // `dropScrub` alone leaves the auto-hide untouched; this form also starts its count again.
    dropScrub();
    restartAutoHide();
}

// ------------------------------------------------------------ picture fit

void Media3VodScreen::cycleFit()
{
    // The new mode is set first, since both the notice and the saved preference are made from it.
    // Each press saves.
    _fit = FitPolicy::next(_fit);
    _fitPill = Media3ScreenCore::fitPillText(_fit);
    FitPrefs::save(_fit);
    restart(_fitPillTimer, *_deps.timers, kFitPillMs, [this] {
        _fitPillTimer.reset();
        _fitPill.reset();
        emit changed();
    });
    emit changed();
}

// ---------------------------------------------------------------- tracks

QCoro::Task<void> Media3VodScreen::openTracks()
{
    if (_trackDialogOpen || _exiting)
        co_return;
    // The screen may be destroyed while the dialog is open, so after the wait no member may be
    // touched until this pointer has been checked.
    QPointer<Media3VodScreen> self(this);
    // Set before the wait: it keeps a second dialog from opening and stops the subtitle key from
    // changing tracks under this one.
    _trackDialogOpen = true;
    if (_autoHide) {
        _autoHide->cancel();
        _autoHide.reset();
    }
    emit changed();
    auto shown = _deps.showTrackDialog(_controller->snapshot().tracks);
    const std::optional<Media3TrackDialogResult> result = co_await shown;
    if (!self)
        co_return;
    // Cleared even when the screen is exiting, while the picks below apply only to a screen that
    // is mounted and staying.
    _trackDialogOpen = false;
    if (_mounted && !_exiting) {
        if (auto audio = currentAudioFor(result))
            _controller->selectAudio(*audio);
        if (result && result->isText) {
            // A text result without a track means subtitles off. A picked track that is no longer
            // usable falls through both branches, and the current selection and the remembered
            // language stay as they are.
            if (!result->text) {
                _controller->selectText(std::nullopt);
                SubtitlePrefs::forgetLanguage();
            } else if (auto text = currentTextFor(result)) {
                _controller->selectText(*text);
                rememberPick(text);
            }
        }
    }
    emit rootFocusWanted();
    setFocus(VodFocus::tracks);
    restartAutoHide();
    emit changed();
}

std::optional<Media3VodAudioTrack> Media3VodScreen::currentAudioFor(const std::optional<Media3TrackDialogResult>& result) const
{
    const Media3VodTracksPtr& now = _controller->snapshot().tracks;
    if (!result || !result->audio || !now)
        return std::nullopt;
    // An unchanged revision means the list is still the one the dialog showed, so the pick holds
    // as it is. If the dialog opened on revision 4 and the list is now at 5, the track is looked
    // up by id and the new list's own entry is returned, or none if the id is gone.
    if (result->rev == now->rev)
        return result->audio;
    // Tracks without an id cannot be told apart across revisions, and an empty id could match the
    // wrong one.
    if (result->audio->id.isEmpty())
        return std::nullopt;
    for (const Media3VodAudioTrack& t : now->audio) {
        if (t.id == result->audio->id)
            return t;
    }
    return std::nullopt;
}

std::optional<Media3VodTextTrack> Media3VodScreen::currentTextFor(const std::optional<Media3TrackDialogResult>& result) const
{
    const Media3VodTracksPtr& now = _controller->snapshot().tracks;
    if (!result || !result->text || !now)
        return std::nullopt;
    if (result->rev == now->rev)
        return result->text;
    if (result->text->id.isEmpty())
        return std::nullopt;
    for (const Media3VodTextTrack& t : now->text) {
        // The new list may describe the same id differently, so the track must still be supported
        // and not a bitmap there. Otherwise the pick is dropped without looking for another.
        if (t.id == result->text->id)
            return t.supported && !t.bitmap ? std::optional<Media3VodTextTrack>(t) : std::nullopt;
    }
    return std::nullopt;
}

// -------------------------------------------------------------- subtitles

void Media3VodScreen::toggleSubtitles()
{
    // Holds its own copy of the pointer, so the loop below still reads the list the answer was
    // made from, even if `selectText` changes the snapshot.
    const Media3VodTracksPtr tracks = _controller->snapshot().tracks;
    if (!tracks)
        return;
    const SubtitleToggleAnswer answer = SubtitleToggle::next(*tracks, SubtitlePrefs::language());
    switch (answer.kind) {
    case SubtitleToggleKind::on: {
        if (!answer.track)
            return;
        const Media3VodTextTrack& track = *answer.track;
        _controller->selectText(track);
        rememberPick(track);
        // The ordinal is the track's place in the list counted from 1, for the label: the entry at
        // position 2 gives 3. Group, index and id must all match, as an id alone may be empty or
        // repeated. Without a match it stays 1.
        int ordinal = 1;
        for (int i = 0; i < tracks->text.size(); ++i) {
            const Media3VodTextTrack& t = tracks->text.at(i);
            if (t.group == track.group && t.index == track.index && t.id == track.id) {
                ordinal = i + 1;
                break;
            }
        }
        showSubsPill(strings().fill(L10nKey::subsPillOn, {{u"lang", Media3TrackLabels::textBase(track, ordinal, strings())}}));
        return;
    }
    case SubtitleToggleKind::off:
        _controller->selectText(std::nullopt);
        // Turning subtitles off here forgets the language just as the dialog's off choice does.
        SubtitlePrefs::forgetLanguage();
        showSubsPill(strings().text(L10nKey::subsPillOff));
        return;
    // This answer and the next leave the selection and the remembered language alone and only show
    // a notice.
    case SubtitleToggleKind::none: showSubsPill(strings().text(L10nKey::subsNone)); return;
    case SubtitleToggleKind::imageOnly: showSubsPill(strings().text(L10nKey::subsImageNote)); return;
    }
}

void Media3VodScreen::showSubsPill(const QString& text)
{
    // An unmounted screen gets neither the notice nor a timer.
    if (!_mounted)
        return;
    _subsPill = text;
    restart(_subsPillTimer, *_deps.timers, kPillMs, [this] {
        _subsPillTimer.reset();
        _subsPill.reset();
        emit changed();
    });
    emit changed();
}
