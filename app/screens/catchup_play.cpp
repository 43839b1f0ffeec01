// The catch-up screen's play flow: a programme becomes a time-shift URL,
// probed in the learned form, then the other form, then a short sweep of
// variants; what played is learned per provider, what failed after a sweep
// is remembered in the negative cache.
#include "screens/catchup_screen.h"

#include "models/text_sanitizer.h"
#include "screens/player_route.h"
#include "services/live_engine_router.h"
#include "services/catchup/panel_zone.h"
#include "services/parental_service.h"
#include "services/xtream_client.h"
#include "utils/app_snackbar.h"
#include "utils/return_key_guard.h"

#include <QDebug>

#include <QCoroTimer>

#include <chrono>
#include <cstdlib>

// Status 200 with a body that is not media means the server answered but did not serve this URL as
// a stream, so another spelling may still work. Anything else, such as a 403 or a 200 of a class
// not named here, rules the sweep out.
bool CatchupScreenState::_sweepable(const CatchupProbeResult& r)
{
    return r.status == 200
           && (r.cls == QLatin1String("empty") || r.cls == QLatin1String("html") || r.cls == QLatin1String("json")
               || r.cls == QLatin1String("text"));
}

Channel CatchupScreenState::_syntheticFor(const Channel& channel, const CatchupProgramme& p, const QString& url)
{
    Channel c;
    // The start second is part of the id, so two programmes of one channel get different ids:
    // channel 42 at 1700000000 gives catchup_42_1700000000.
    c.id = QStringLiteral("catchup_%1_%2").arg(channel.id).arg(p.startSec);
    const QString title = p.title.trimmed();
    const QString name = TextSanitizer::clean(channel.name);
    c.name = title.isEmpty() ? name : title + QStringLiteral(" \u00B7 ") + name;
    c.streamUrl = url;
    c.logoUrl = channel.logoUrl;
    c.groupTitle = channel.groupTitle;
    c.type = QStringLiteral("catchup");
    c.catchupDays = 0;
    return c;
}

void CatchupScreenState::_snack(const QString& text, const QString& icon)
{
    // The play flow reaches this after awaits, and a message about a closed screen must not appear
    // over the next one.
    if (!_open)
        return;
    if (_deps.snack)
        _deps.snack(text, icon);
    else
        showOlvoSnack(text, std::nullopt, 3000, icon);
}

QCoro::Task<void> CatchupScreenState::_requestPlay(Channel channel, CatchupProgramme programme)
{
    // A second press while a programme is being probed or played is dropped. The flag stays up for
    // the whole flow, player included, and _playProgramme refuses to run without it, so this is
    // the way in.
    if (_playing)
        co_return;
    _playing = true;
    QPointer<CatchupScreenState> self(this);
    std::exception_ptr error;
    try {
        auto flow = _playProgramme(std::move(channel), std::move(programme));
        co_await flow;
    } catch (...) {
        // The exception is held until the flag has been lowered; rethrowing at once would leave
        // _playing set and block later presses.
        error = std::current_exception();
    }
    if (self)
        self->_playing = false;
    if (error)
        std::rethrow_exception(error);
}

// Seconds to add to the programme's start for the provider's clock. The base comes from the first
// source that has one: the measured offset, a measurement still running, the listing's panel
// offset, then the stored one, and 0 if none does. With a base of 3600, a user shift of -1 hour
// and a zone shift of 0, the result is 0.
QCoro::Task<qint64> CatchupScreenState::_offsetForPlay(qint64 start)
{
    QPointer<CatchupScreenState> self(this);
    std::optional<qint64> o = _offsetSec;
    if (!o && _offsetJob) {
        // The local copy keeps the job alive if _loadPrefsFor resets _offsetJob during the wait.
        std::shared_ptr<CatchupOffsetJob> job = _offsetJob;
        // Polls each 25 ms for at most 3 seconds, about 120 rounds, so a slow measurement delays
        // playback but cannot hold it up. The 0 returned on closing is not used, because
        // _playProgramme checks the screen before it reads the offset.
        for (int waited = 0; !job->done && waited < 3000; waited += 25) {
            auto pause = timers().sleep(25);
            co_await pause;
            if (!self || !self->_open)
                co_return 0;
        }
        o = job->done ? job->value : std::nullopt;
    }
    // Looked at again because the member may have been filled while this coroutine slept.
    if (!o)
        o = _offsetSec;
    if (!o && _listing)
        o = _listing->panelOffsetSec;
    if (!o)
        o = _prefs.storedOffsetSec;
    const qint64 base = o.value_or(0);
    qint64 z = 0;
    try {
        auto shifting = _deps.zoneShift ? _deps.zoneShift(_panelZone, wallSec(), start)
                                        : PanelZone::shiftSecAsync(_panelZone, wallSec(), start);
        z = co_await shifting;
    } catch (...) {
        // A failed zone lookup counts as no zone shift; the base and the user's shift still apply.
        z = 0;
    }
    if (!self)
        co_return 0;
    // _shift is read after the awaits, so a change made during the wait already counts for this
    // play.
    co_return base + qint64(_shift) * 3600 + z;
}

QCoro::Task<CatchupProbeResult> CatchupScreenState::_probe(QString url, std::optional<CancelToken> cancel)
{
    if (!cancel) {
        // A cancelled token would end later probes at once, so it is replaced while the screen is
        // open. After dispose() it stays cancelled, because _open is already false by then.
        if (_probeCancel.isCancelled() && _open)
            _probeCancel = CancelToken();
        cancel = _probeCancel;
    }
    if (_deps.probe) {
        auto probing = _deps.probe(url, *cancel);
        CatchupProbeResult r = co_await probing;
        co_return r;
    }
    // The clock callback can run after the screen is gone, hence the weak pointer and the fallback
    // to system time.
    QPointer<CatchupScreenState> self(this);
    auto probing = CatchupProbe::check(url, *cancel, [self] {
        return self && self->_srcPtr ? self->_srcPtr->nowMs() : QDateTime::currentMSecsSinceEpoch();
    });
    CatchupProbeResult r = co_await probing;
    co_return r;
}

// Builds the list of variant URLs first, then probes them one after another and returns the first
// that plays, or nothing. tried arrives with the two URLs already probed and grows with each
// candidate, so no URL is asked twice.
QCoro::Task<std::optional<CatchupScreenState::SweepHit>> CatchupScreenState::_sweep(CatchupCreds creds, CatchupProgramme p,
                                                                                      qint64 offset, QSet<QString> tried)
{
    QPointer<CatchupScreenState> self(this);
    const qint64 now = wallSec();
    QList<SweepHit> candidates;
    const auto add = [&](const QString& label, const std::optional<QString>& url, CatchupForm form, int dh, bool exact) {
        if (!url || !XtreamClient::isValidStreamUrl(*url) || tried.contains(*url))
            return;
        tried.insert(*url);
        candidates.append(SweepHit{label, *url, form, dh, exact});
    };
    for (const int dh : {-2, -1, 1, 2}) {
        // Total offsets beyond 14 hours either way are skipped. With an offset of 46800 (13
        // hours), +1 gives 50400 and is kept, while +2 gives 54000 and is dropped.
        if (std::llabs(offset + qint64(dh) * 3600) > 50'400)
            continue;
        // A hit here becomes the stored shift in _learnVariant, so it has to lie in the range the
        // user can set by hand.
        const int shifted = _prefs.shiftHours + dh;
        if (shifted < kShiftMin || shifted > kShiftMax)
            continue;
        add(QStringLiteral("off%1%2").arg(dh > 0 ? QStringLiteral("+") : QString()).arg(dh),
            buildTimeshiftUrl(creds, _prefs.exactDuration, CatchupForm::path, now, offset + qint64(dh) * 3600, p.startSec,
                              p.stopSec),
            CatchupForm::path, dh, _prefs.exactDuration);
    }
    // These two ask for the exact duration at the unchanged offset. If exact duration is already
    // in use, they can equal the URLs tried before, and add() then drops them.
    add(QStringLiteral("dur"), buildTimeshiftUrl(creds, true, CatchupForm::path, now, offset, p.startSec, p.stopSec),
        CatchupForm::path, 0, true);
    add(QStringLiteral("dur-q"), buildTimeshiftUrl(creds, true, CatchupForm::query, now, offset, p.startSec, p.stopSec),
        CatchupForm::query, 0, true);

    // One token serves the whole sweep: the timer cancels it after 4 seconds, dispose() cancels it
    // through _sweepCancel, and each probe receives it. It is separate from _probeCancel so that
    // running out of time does not cancel ordinary probes.
    const CancelToken token;
    _sweepCancel = token;
    const std::shared_ptr<PlayerTimer> budget = timers().start(4000, false, [token] {
        if (!token.isCancelled())
            token.cancel();
    });
    std::optional<SweepHit> hit;
    _sweepTried.clear();
    for (const SweepHit& c : candidates) {
        if (token.isCancelled() || !self || !self->_open)
            break;
        _sweepTried.append(c.label);
        auto probing = _probe(c.url, token);
        const CatchupProbeResult r = co_await probing;
        if (!self)
            co_return std::nullopt;
        // A playable answer is accepted even if the time ran out during that probe, since the
        // token is tested before a probe and not after it.
        if (r.playable()) {
            hit = c;
            break;
        }
    }
    // Stopped on both ways out of the loop, a hit or an exhausted list, so the timer does not
    // outlive the sweep.
    budget->cancel();
    if (self)
        self->_sweepCancel.reset();
    co_return hit;
}

// Runs the checks that need no network first, then the probes from the likeliest URL to the least
// likely. After each await the screen may be closed or destroyed, so self and _open are tested
// before a member is touched.
QCoro::Task<void> CatchupScreenState::_playProgramme(Channel channel, CatchupProgramme programme)
{
    if (!_playing)
        co_return;
    QPointer<CatchupScreenState> self(this);
    const AppLocalizations l = strings();
    // 1. The parental lock.
    {
        auto asking = _deps.ensureAllowed ? _deps.ensureAllowed(this, channel.groupTitle, channel.name)
                                          : guard().ensureAllowed(this, channel.groupTitle, channel.name);
        const bool allowed = co_await asking;
        if (!self || !self->_open || !allowed)
            co_return;
    }
    // 2. Not aired yet, or older than the archive.
    const qint64 now = wallSec();
    const CatchupRowState state = catchupRowState(programme.startSec, programme.stopSec, now, _listingDays);
    if (state == CatchupRowState::notYet) {
        _snack(l.text("catchupNotAired"), QStringLiteral("clock"));
        co_return;
    }
    if (state == CatchupRowState::outside) {
        _snack(l.text("catchupOutsideArchive"), QStringLiteral("lock_clock"));
        co_return;
    }
    // 3. Remembered failures.
    if (_neg.blocked(channel.id, programme.startSec, now) || _neg.channelMissing(channel.id, now)) {
        _snack(l.text("catchupPlayFailed"), QStringLiteral("error"));
        co_return;
    }
    // 4.
    const std::optional<CatchupCreds> creds = _srcPtr->credsFor(channel);
    // Taken before the wait for the offset, so that the first URL and the choice of the other form
    // below rest on the same form.
    const CatchupForm f = _prefs.form;
    auto offsetting = _offsetForPlay(programme.startSec);
    const qint64 o = co_await offsetting;
    if (!self || !self->_open)
        co_return;
    // 5.
    const std::optional<QString> u1 =
        creds ? buildTimeshiftUrl(*creds, _prefs.exactDuration, f, wallSec(), o, programme.startSec, programme.stopSec)
              : std::nullopt;
    // No value means either no credentials or no URL for this programme. Past this point creds is
    // known to be set, which is why the later steps dereference it without a test.
    if (!u1) {
        _snack(l.text("catchupPlayFailed"), QStringLiteral("error"));
        co_return;
    }
    // 6.
    if (!XtreamClient::isValidStreamUrl(*u1)) {
        _snack(l.text("streamUnavailable"), QStringLiteral("link_off"));
        co_return;
    }
    // 7.
    auto first = _probe(*u1);
    const CatchupProbeResult p1 = co_await first;
    if (!self || !self->_open)
        co_return;
    qDebug().noquote() << "[Catchup] probe" << catchupFormName(f) << p1.cls;
    // Nothing is learned yet on this path: _afterPlay records the form once the player has
    // returned.
    if (p1.playable()) {
        auto playing = _playUrl(channel, programme, *u1, f);
        co_await playing;
        co_return;
    }
    // 8. The other form.
    const CatchupForm f2 = f == CatchupForm::path ? CatchupForm::query : CatchupForm::path;
    const std::optional<QString> u2 =
        buildTimeshiftUrl(*creds, _prefs.exactDuration, f2, wallSec(), o, programme.startSec, programme.stopSec);
    std::optional<CatchupProbeResult> p2;
    if (u2 && XtreamClient::isValidStreamUrl(*u2)) {
        auto second = _probe(*u2);
        p2 = co_await second;
        if (!self || !self->_open)
            co_return;
        qDebug().noquote() << "[Catchup] probe" << catchupFormName(f2) << p2->cls;
        if (p2->playable()) {
            // The other form has just proved itself by a probe, so it is stored before playback,
            // and the next programme starts with it even if this viewing is cut short.
            _prefs.hadSuccess = true;
            _prefs.form = f2;
            _prefs.zoneRecorded = true;
            repo().markSuccess(_providerKey.value_or(QString()), f2);
            auto playing = _playUrl(channel, programme, *u2, f2);
            co_await playing;
            co_return;
        }
    }
    // 9. The sweep, when the provider answered both forms without media.
    bool swept = false;
    // p2 has a value only if the second URL was valid and probed, so u2 can be dereferenced below.
    // Both answers must be sweepable; a refusal or a failed request on either side skips the
    // sweep, and then nothing enters the negative cache, so the user can retry at once.
    if (p2 && _sweepable(p1) && _sweepable(*p2)) {
        swept = true;
        auto sweeping = _sweep(*creds, programme, o, {*u1, *u2});
        const std::optional<SweepHit> hit = co_await sweeping;
        if (!self || !self->_open)
            co_return;
        qDebug().noquote() << "[Catchup] sweep" << (hit ? hit->label : QStringLiteral("found nothing"));
        if (hit) {
            // Provisional until the player returns: _settleLearn then saves the variant, keeps it
            // for this session or takes it back.
            _learnVariant(*hit);
            auto playing = _playUrl(channel, programme, hit->url, hit->form);
            co_await playing;
            co_return;
        }
    }
    // 10. Give up.
    if (swept)
        _negRemember(channel, programme, p1.cls == QLatin1String("empty"));
    _snack(l.text("catchupPlayFailed"), QStringLiteral("error"));
}

QCoro::Task<void> CatchupScreenState::_playUrl(Channel channel, CatchupProgramme p, QString url, CatchupForm form)
{
    QPointer<CatchupScreenState> self(this);
    const Channel item = _syntheticFor(channel, p, url);
    try {
        // Listing requests still running are dropped before the player starts; a failure to cancel
        // must not prevent playback.
        repo().cancelInFlight();
    } catch (...) {
    }
    const qint64 t0 = _srcPtr->nowMs();
    qDebug().noquote() << "[Catchup] plays" << item.id;
    std::optional<Media3ExitResult> exit;
    {
        auto opening = _deps.openPlayer ? _deps.openPlayer(this, item)
                                        : LiveEngineRouter::open(this, item, PlayerRoute::standardOpener(&Navigator::root()));
        // The callback opens a short window after the player returns, ending at _swallowUntilMs,
        // in which a key press that belonged to the player can be ignored.
        auto guarded = awaitSwallowingReturnTail<std::optional<Media3ExitResult>>(std::move(opening), [self] {
            if (self)
                self->_swallowUntilMs = self->_srcPtr->nowMs() + kSwallowAfterPlayMs;
        });
        exit = co_await guarded;
    }
    if (!self || !self->_open)
        co_return;
    // Either field being present counts as proof that a picture was decoded, however short the
    // viewing was.
    const bool decoded = exit && (exit->videoMime.has_value() || exit->uhd.has_value());
    const qint64 s = (_srcPtr->nowMs() - t0) / 1000;
    qDebug().noquote() << "[Catchup] back from the player after" << s << "s";
    // From 30 seconds on, viewing time alone is proof enough; below that a decoded picture is
    // needed. So 45 seconds without video details passes and 10 seconds without them does not.
    _settleLearn(s < 30 ? decoded : true, s);
    _afterPlay(form, s, decoded);
    emit focusRequested();
}

void CatchupScreenState::_learnVariant(const SweepHit& hit)
{
    // The old shift and duration must be captured before the lines below change them, because
    // _settleLearn restores from this record. A stored shift of 1 and a hit at -2 give a new shift
    // of -1.
    _learn = Learn{_prefs.shiftHours, _prefs.exactDuration, hit.dh != 0, hit.exact && !_prefs.exactDuration};
    if (hit.dh != 0) {
        _prefs.shiftHours += hit.dh;
        _shift = _prefs.shiftHours;
        emit shiftChanged();
    }
    if (hit.exact)
        _prefs.exactDuration = true;
    _prefs.zoneRecorded = true;
}

void CatchupScreenState::_settleLearn(bool ok, qint64 seconds)
{
    const std::optional<Learn> learn = _learn;
    // Cleared at once so that one sweep is settled one time; a later play without a sweep finds
    // nothing here and leaves the preferences alone.
    _learn.reset();
    if (!learn)
        return;
    const QString key = _providerKey.value_or(QString());
    if (ok) {
        if (learn->shiftChanged)
            repo().saveShift(key, _prefs.shiftHours);
        if (learn->exactLearned)
            repo().saveExactDuration(key);
        return;
    }
    // Under 8 seconds without a picture the variant is taken as wrong and undone. From 8 to 29
    // seconds the evidence is unclear, so it stays in memory but is not saved.
    if (seconds < 8) {
        _prefs.shiftHours = learn->prevShiftHours;
        _prefs.exactDuration = learn->prevExactDuration;
        _shift = learn->prevShiftHours;
        emit shiftChanged();
    }
}

void CatchupScreenState::_afterPlay(CatchupForm form, qint64 seconds, bool decodedVideo)
{
    // The same test as in _playUrl: a short viewing without a decoded picture says nothing about
    // the form and must not mark it as working.
    if (seconds < 30 && !decodedVideo)
        return;
    _prefs.hadSuccess = true;
    _prefs.form = form;
    _prefs.zoneRecorded = true;
    repo().markSuccess(_providerKey.value_or(QString()), form);
}

void CatchupScreenState::_negRemember(const Channel& channel, const CatchupProgramme& p, bool empty)
{
    const qint64 now = wallSec();
    // add() reports whether the channel as a whole now counts as missing; then the programme list
    // is reset around the current row so that it shows this.
    const bool missing = _neg.add(channel.id, p.startSec, now, empty);
    repo().saveNegative(_providerKey.value_or(QString()), _neg.encode(now));
    if (missing && _open) {
        resetProgsAt(_progN);
        emit changed();
    }
}
