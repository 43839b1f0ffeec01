// The catch-up screen's programmes pane: a channel's listing loaded with
// stale results dropped, the day strip and the programme rows, and the keys
// of both zones.
#include "screens/catchup_screen.h"

#include "models/text_sanitizer.h"
#include "utils/loop_yield.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

namespace {
// Listings longer than this are grouped into days on a worker.
constexpr qsizetype kWorkerGroupProgrammes = 2000;
// The same paging keys as in the rail and channel list: ChannelUp goes forward.
bool pageForward(int key) { return key == Qt::Key_PageDown || key == Qt::Key_ChannelUp; }
bool pageBack(int key) { return key == Qt::Key_PageUp || key == Qt::Key_ChannelDown; }
} // namespace

// ---------------------------------------------------------------- pure rules

QString catchupDayLabel(const AppLocalizations& l10n, const QDateTime& dayMidnight, qint64 nowSec, const QTimeZone& zone)
{
    const QDate today = QDateTime::fromSecsSinceEpoch(nowSec, zone).date();
    const QDateTime todayMidnight(today, QTime(0, 0), zone);
    // The gap between two midnights is rounded to whole days, because a day with a clock change
    // has 23 or 25 hours: 23 / 24 = 0.96 and 25 / 24 = 1.04 both give 1, yesterday. Plain
    // truncation would turn the first into today.
    const double hours = dayMidnight.secsTo(todayMidnight) / 3600.0;
    const int n = int(std::lround(hours / 24.0));
    if (n == 0)
        return l10n.text("guideToday");
    if (n == 1)
        return l10n.text("catchupYesterday");
    const QDate d = dayMidnight.toTimeZone(zone).date();
    const QString medium = l10n.weekdayDate(d);
    // Without a localised date the label is day/month, such as 5/3 for 5 March.
    return medium.isEmpty() ? QStringLiteral("%1/%2").arg(d.day()).arg(d.month()) : medium;
}

QString catchupClock(qint64 sec, const QTimeZone& zone)
{
    return QDateTime::fromSecsSinceEpoch(sec, zone).toString(QStringLiteral("HH:mm"));
}

CatchupRowState catchupShownState(const CatchupProgramme& p, qint64 nowSec, int days, bool channelMissing)
{
    const CatchupRowState s = catchupRowState(p.startSec, p.stopSec, nowSec, days);
    // Only a playable row is downgraded when the channel is missing; every other state is kept.
    return s == CatchupRowState::playable && channelMissing ? CatchupRowState::outside : s;
}

// ---------------------------------------------------------------- rows model

CatchupProgModel::CatchupProgModel(CatchupScreenState* state) : QAbstractListModel(state), _state(state) {}

// The count is the one taken at the last reset, not the live list size. _days can therefore change
// first, and the view learns of it when reset() runs.
int CatchupProgModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _count; }

QVariant CatchupProgModel::data(const QModelIndex& index, int role) const
{
    const QList<CatchupProgramme>& items = _state->_currentItemsRef();
    // The list may already be shorter than the count the view knows, so the row is checked against
    // the list itself.
    if (!index.isValid() || index.row() >= items.size())
        return {};
    const CatchupProgramme& p = items.at(index.row());
    switch (role) {
    case TimeRole:
        // The zone is looked up once for the first time text and kept until the next reset, as
        // each row needs it twice.
        if (!_zone)
            _zone = _state->timeZone();
        return catchupClock(p.startSec, *_zone) + QStringLiteral(" \u2013 ") + catchupClock(p.stopSec, *_zone);
    case TitleRole:
        // A programme without a title shows the cleaned channel name.
        return p.title.isEmpty() ? (_state->_channel ? TextSanitizer::clean(_state->_channel->name) : QString()) : p.title;
    case DescriptionRole: return p.description.value_or(QString());
    default: break;
    }
    const qint64 now = _state->nowSec();
    // The text roles have returned by now, so the row state is worked out just for the roles that
    // need it.
    const CatchupRowState st = catchupShownState(p, now, _state->_listingDays, _state->_channelMissing());
    switch (role) {
    case StateRole: return int(st);
    case AiringRole: return st == CatchupRowState::now;
    case ProgressRole:
        // Besides rows not on air, this stops a programme with no length from causing a division
        // by zero.
        if (st != CatchupRowState::now || p.stopSec <= p.startSec)
            return 0.0;
        // The bar never falls below 2 percent: for a programme from 1000 to 4600, a clock at 1036
        // gives 0.01, shown as 0.02, and 2800 gives 0.5.
        return std::clamp(double(now - p.startSec) / double(p.stopSec - p.startSec), 0.02, 1.0);
    default: return {};
    }
}

QHash<int, QByteArray> CatchupProgModel::roleNames() const
{
    return {{TimeRole, "timeText"}, {TitleRole, "title"}, {DescriptionRole, "description"},
            {StateRole, "rowState"}, {ProgressRole, "progress"}, {AiringRole, "airing"}};
}

// Every change of _days or _dayN that swaps the shown list has to be followed by this call. The
// count and the cached zone are renewed between begin and end, so the view never reads a mixture.
void CatchupProgModel::reset()
{
    beginResetModel();
    _zone.reset();
    _count = int(_state->_currentItemsRef().size());
    endResetModel();
}

void CatchupProgModel::timesChanged()
{
    // Just the roles that depend on the clock are announced; times and texts stay as they are, and
    // so does the row count.
    if (_count > 0)
        emit dataChanged(index(0), index(_count - 1), {StateRole, ProgressRole, AiringRole});
}

// ---------------------------------------------------------------- load

void CatchupScreenState::setPane(CatchupPaneKind kind, bool authFailed)
{
    // The auth flag is part of the comparison, since it changes the error message while the kind
    // stays the same.
    if (_pane == kind && _paneAuthFailed == authFailed)
        return;
    _pane = kind;
    _paneAuthFailed = authFailed;
    emit changed();
}

void CatchupScreenState::_loadProgrammes(const Channel& channel)
{
    // The coroutine gets a guarded pointer, so it can notice after each wait that the screen has
    // been destroyed.
    QCoro::connect(loadRun(QPointer<CatchupScreenState>(this), channel), this, [] {});
}

void CatchupScreenState::_retry()
{
    if (endEditing)
        endEditing();
    // The channel is still held after a failed load, which is what makes a retry possible.
    if (!_channel)
        return;
    setPane(CatchupPaneKind::loading);
    _loadProgrammes(*_channel);
}

// Measures the panel offset beside the listing load. The arguments are taken by value because the
// coroutine outlives the caller's frame.
QCoro::Task<void> CatchupScreenState::offsetRun(QPointer<CatchupScreenState> self, CatchupCreds creds, CatchupPrefs prefs,
                                                QString key, std::shared_ptr<CatchupOffsetJob> job)
{
    std::optional<qint64> value;
    try {
        // An injected function replaces the repository call when one is set.
        auto measuring = self->_deps.panelOffset ? self->_deps.panelOffset(creds, prefs, key)
                                                 : self->repo().panelOffset(creds, prefs, key);
        value = co_await measuring;
    } catch (...) {
    }
    // The job is marked done before the checks below, so it ends even if the screen has closed or
    // the measurement failed and left no value.
    job->done = true;
    job->value = value;
    if (!self || !self->_open || !value)
        co_return;
    self->_offsetSec = value;
    self->_panelZone = self->repo().measuredZone(key);
    // The offset, its time, the zone and the recorded flag are stored together, since loadRun
    // trusts a stored offset only with the time and the flag present.
    self->_prefs.storedOffsetSec = value;
    self->_prefs.storedOffsetAtSec = self->wallSec();
    self->_prefs.storedZone = self->_panelZone;
    self->_prefs.zoneRecorded = true;
}

// Loads one channel's listing and fills the pane. Each run takes a new generation number, and
// after every wait it stops if the screen is gone or a newer run has begun. Code added after a
// co_await needs the same check before it touches self.
QCoro::Task<void> CatchupScreenState::loadRun(QPointer<CatchupScreenState> self, Channel channel)
{
    if (!self || !self->_open)
        co_return;
    // 1.
    const int g = ++self->_loadGen;
    // 2.
    const std::optional<CatchupCreds> creds = self->_srcPtr->credsFor(channel);
    // The generation is already raised here, so an older load cannot overwrite this error.
    if (!creds) {
        self->setPane(CatchupPaneKind::error);
        co_return;
    }
    // 3.
    const QString key = self->_providerKey.value_or(QString());
    // At least one day is asked for, even if the channel reports none.
    const int days = std::max(1, self->daysFor(channel));
    // 4. The panel offset: a trusted stored one, else a measurement that
    // the load does not wait for.
    const qint64 now = self->wallSec();
    const CatchupPrefs& p = self->_prefs;
    // Trusted for 43,199 seconds, just under 12 hours: with now at 1,000,000, an offset stored at
    // 960,000 is used, and one from 950,000 is measured again. A time ahead of the clock is
    // refused too.
    if (p.storedOffsetSec && p.storedOffsetAtSec && p.zoneRecorded && *p.storedOffsetAtSec >= now - 43'199
        && *p.storedOffsetAtSec <= now) {
        self->_offsetSec = p.storedOffsetSec;
        self->_panelZone = p.storedZone;
        self->_offsetJob.reset();
    } else if (!self->_offsetJob || !self->_offsetSec) {
        // Reached when there is no job or no offset yet. A job whose offset is known is kept, and
        // no second measurement starts.
        self->_offsetSec.reset();
        auto job = std::make_shared<CatchupOffsetJob>();
        self->_offsetJob = job;
        QCoro::connect(offsetRun(self, *creds, self->_prefs, key, job), self.data(), [] {});
    }
    // 5.
    self->_listingDays = 0;
    // Declared outside the try block so that the steps after it can use the result.
    CatchupListing listing;
    try {
        // Handed to the loader so that it can ask during its work whether the result is still
        // wanted.
        const std::function<bool()> stale = [self, g] { return !self || self->_isStale(g); };
        auto loading = self->_deps.loadListing ? self->_deps.loadListing(channel, *creds, stale, days, key)
                                               : self->repo().load(channel, *creds, stale, days, key);
        listing = co_await loading;
    } catch (const CatchupException& e) {
        if (!self || self->_isStale(g) || e.kind() == CatchupErrorKind::network)
            co_return;
        qDebug().noquote() << "[Catchup] listing failed:" << catchupErrorKindName(e.kind());
        // An auth failure sets the flag that makes paneMessage ask about the credentials instead
        // of showing the general error.
        self->setPane(CatchupPaneKind::error, e.kind() == CatchupErrorKind::auth);
        co_return;
    } catch (...) {
        if (!self || self->_isStale(g))
            co_return;
        self->setPane(CatchupPaneKind::error);
        co_return;
    }
    // 6.
    if (!self || self->_isStale(g))
        co_return;
    // 7.
    self->_listing = listing;
    // Kept for the row states, the first row of a day and the archive text. It must be the number
    // the listing was loaded with, even if the index changes later.
    self->_listingDays = days;
    // 8.
    if (listing.failed) {
        // Cleared before the reset for the rows model, which counts from _days.
        self->_days.clear();
        self->_progs.reset();
        emit self->daysChanged();
        self->setPane(CatchupPaneKind::error);
        co_return;
    }
    // 9. A long archive is grouped on a worker so that the UI loop keeps
    // drawing; the generation is checked again when it comes back.
    const qint64 t = self->wallSec();
    // 2000 programmes are still grouped here; 2001 go to the worker.
    if (listing.programmes.size() > kWorkerGroupProgrammes) {
        // The lambda holds its own list and plain numbers and does not reach into self, which may
        // be destroyed while the worker runs.
        QFuture<QList<CatchupDay>> grouping = QtConcurrent::run(
            [programmes = listing.programmes, days, t] { return groupDays(programmes, days, t); });
        QList<CatchupDay> grouped = co_await grouping;
        if (!self || self->_isStale(g))
            co_return;
        self->_days = std::move(grouped);
    } else {
        self->_days = listing.programmes.isEmpty() ? QList<CatchupDay>() : groupDays(listing.programmes, days, t);
    }
    if (self->_days.isEmpty()) {
        self->_progs.reset();
        emit self->daysChanged();
        self->setPane(CatchupPaneKind::empty);
        co_return;
    }
    // 10. The first day with a programme that can play or is on air.
    int day = 0;
    // If no day qualifies, day stays 0 and the first one is shown.
    for (int i = 0; i < self->_days.size(); ++i) {
        const auto& progs = self->_days.at(i).programmes;
        const bool any = std::any_of(progs.begin(), progs.end(), [&](const CatchupProgramme& p) {
            const CatchupRowState s = catchupRowState(p.startSec, p.stopSec, t, days);
            return s == CatchupRowState::playable || s == CatchupRowState::now;
        });
        if (any) {
            day = i;
            break;
        }
    }
    // 11. The day strip is made on this turn, while the pane still shows
    // its loading face, and the rows on the next one: each turn stays short
    // and the first frame of the ready pane has both.
    self->_dayN = day;
    // Uses the same clock reading as the grouping and the choice of day, so a programme ending in
    // between cannot make them disagree.
    self->_progN = initialProgIndex(self->_days.at(day), days, t);
    self->_nowSec = t;
    emit self->daysChanged();
    // The user can open another channel or close the screen during this turn, hence the check that
    // follows.
    co_await yieldToLoop();
    if (!self || self->_isStale(g))
        co_return;
    // With no buffer the first frame builds just the rows in view; step 12 raises it again.
    self->setProgsBuffer(0);
    self->_progs.reset();
    qDebug().noquote() << "[Catchup] programmes" << listing.programmes.size() << "in" << self->_days.size() << "days"
                       << (listing.limited ? "(limited)" : "");
    self->setPane(CatchupPaneKind::ready);
    emit self->focusChanged();
    // The rows are placed at once, so the first frame already shows the
    // focused programme and the list builds its rows there only once.
    emit self->revealRequested(3, self->_dayN);
    emit self->revealRequested(4, self->_progN);
    // 12. The rows around the view come after the first frame, half of
    // them per frame.
    self->afterFrame([s = self.data(), g] {
        // Another channel may have been opened before this frame, and its rows must not be
        // scrolled or buffered by the old load.
        if (s->_loadGen != g)
            return;
        emit s->revealRequested(3, s->_dayN);
        emit s->revealRequested(4, s->_progN);
        s->setProgsBuffer(kProgsBuffer / 2);
        s->afterFrame([s, g] {
            if (s->_loadGen == g)
                s->setProgsBuffer(kProgsBuffer);
        });
    });
}

void CatchupScreenState::resetProgsAt(int index)
{
    // The flag is up only while the model resets, and both changes are signalled, so the view can
    // tell this jump from ordinary scrolling. The reveal comes after it is down.
    _progsPlacing = true;
    emit progsPlacingChanged();
    _progs.reset();
    _progsPlacing = false;
    emit progsPlacingChanged();
    emit revealRequested(4, index);
}

void CatchupScreenState::setProgsBuffer(int px)
{
    if (_progsBuffer == px)
        return;
    _progsBuffer = px;
    emit progsBufferChanged();
}

// ---------------------------------------------------------------- pane texts

QString CatchupScreenState::paneTitle() const { return _channel ? TextSanitizer::clean(_channel->name) : QString(); }

QString CatchupScreenState::paneArchiveText() const
{
    // The loaded listing's days come first. While a load runs _listingDays is 0 and the index
    // answers; with neither, the text is empty.
    const int n = _listingDays >= 1 ? _listingDays : (_channel && _index ? _index->daysFor(*_channel) : 0);
    if (n < 1)
        return {};
    const AppLocalizations l = strings();
    return n == 1 ? l.text("catchupArchiveDayOne") : l.fill("catchupArchiveDays", {{QStringLiteral("n"), QString::number(n)}});
}

QString CatchupScreenState::paneMessage() const
{
    const AppLocalizations l = strings();
    switch (_pane) {
    case CatchupPaneKind::idle: return l.text("catchupPickChannel");
    case CatchupPaneKind::loading: return l.text("catchupLoading");
    case CatchupPaneKind::empty: return l.text("catchupEmpty");
    case CatchupPaneKind::error: return _paneAuthFailed ? l.text("errInvalidCredentials") : l.text("catchupError");
    case CatchupPaneKind::ready: return {};
    }
    return {};
}

QStringList CatchupScreenState::dayLabels() const
{
    QStringList out;
    if (_days.isEmpty())
        return out;
    const AppLocalizations l = strings();
    // Labels use the clock of the load that grouped the days, and the wall clock only if none is
    // set.
    const qint64 now = _nowSec.value_or(wallSec());
    const QTimeZone z = timeZone();
    for (const CatchupDay& d : _days)
        out.append(catchupDayLabel(l, d.date, now, z));
    return out;
}

QList<CatchupProgramme> CatchupScreenState::_currentItems() const { return _currentItemsRef(); }

const QList<CatchupProgramme>& CatchupScreenState::_currentItemsRef() const
{
    // Gives callers something valid to refer to when there are no days. Otherwise the reference
    // points into _days and must not be held across a change to it.
    static const QList<CatchupProgramme> none;
    if (_days.isEmpty())
        return none;
    // _dayN may lie beyond a shorter set of days, so it is limited here instead of in each caller.
    return _days.at(std::clamp(_dayN, 0, int(_days.size()) - 1)).programmes;
}

bool CatchupScreenState::_channelMissing() const { return _channel && _neg.channelMissing(_channel->id, wallSec()); }

// ---------------------------------------------------------------- day strip and rows

void CatchupScreenState::_setDay(int index)
{
    if (_days.isEmpty())
        return;
    const int i = std::clamp(index, 0, int(_days.size()) - 1);
    if (i == _dayN)
        return;
    _dayN = i;
    // The row index belonged to the old day and is chosen anew before the rows are reset, as
    // resetProgsAt scrolls to it.
    _progN = initialProgIndex(_days.at(i), _listingDays, wallSec());
    emit focusChanged();
    resetProgsAt(_progN);
    emit revealRequested(3, i);
}

void CatchupScreenState::_onDayTap(int index)
{
    if (endEditing)
        endEditing();
    // The zone is set first, because a tap on the current day ends early in _setDay and must still
    // move the focus.
    setZone(CatchupZone::days);
    _setDay(index);
}

void CatchupScreenState::_onProgTap(int index)
{
    if (endEditing)
        endEditing();
    if (index < 0 || index >= _currentItems().size())
        return;
    _progN = index;
    setZone(CatchupZone::progs);
    emit focusChanged();
    _activateProg(index);
}

void CatchupScreenState::_activateProg(int index)
{
    const QList<CatchupProgramme> items = _currentItems();
    // Rejects an index from rows that have since been replaced, and a channel closed in the
    // meantime.
    if (!_channel || index < 0 || index >= items.size())
        return;
    QCoro::connect(_requestPlay(*_channel, items.at(index)), this, [] {});
}

void CatchupScreenState::_moveProg(int target)
{
    const int n = int(_currentItems().size());
    if (n == 0)
        return;
    const int t = std::clamp(target, 0, n - 1);
    // No signal is sent when the clamped target is the current row, as when a key is held at the
    // end.
    if (t == _progN)
        return;
    _progN = t;
    emit focusChanged();
    emit revealRequested(4, t);
}

void CatchupScreenState::_toProgs()
{
    // The programmes zone makes sense only with a channel open; without one the zone stays.
    if (_channel)
        setZone(CatchupZone::progs);
}

bool CatchupScreenState::_progsKey(int key, int step, const TvKeyEvent& e, bool isDown)
{
    // Handled before the pane is looked at, so the way back to the channels works while loading
    // and after an error too.
    if (step < 0) {
        if (isDown)
            _toChannels();
        return true;
    }
    if (_pane == CatchupPaneKind::ready) {
        const int n = int(_currentItems().size());
        // An empty day gives 0, so Up still leads to the day strip.
        const int c = n == 0 ? 0 : std::clamp(_progN, 0, n - 1);
        if (key == Qt::Key_Down) {
            _moveProg(c + 1);
            return true;
        }
        if (key == Qt::Key_Up) {
            // Held Up stops at the first row; a new press goes on to the days.
            if (c == 0) {
                if (isDown)
                    setZone(CatchupZone::days);
            } else {
                _moveProg(c - 1);
            }
            return true;
        }
        // Nothing lies beyond the rows, so a forward step is used up without effect.
        if (step > 0)
            return true;
        if (pageForward(key)) {
            // A page is six rows, and _moveProg limits it: from row 3 this goes to 9, or to 7 in a
            // list of eight.
            _moveProg(c + 6);
            return true;
        }
        if (pageBack(key)) {
            _moveProg(c - 6);
            return true;
        }
        if (key == Qt::Key_Home) {
            _moveProg(0);
            return true;
        }
        if (key == Qt::Key_End) {
            _moveProg(n - 1);
            return true;
        }
        if (tvRemoteActivateEvent(e)) {
            if (isDown && n >= 1)
                _activateProg(c);
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Up) {
        if (isDown) {
            // The day strip can be focused only if it has days and the pane shows no error;
            // otherwise Up skips it and goes to the search.
            if (_pane != CatchupPaneKind::error && !_days.isEmpty())
                setZone(CatchupZone::days);
            else
                _enterSearch(CatchupZone::progs);
        }
        return true;
    }
    if (_pane == CatchupPaneKind::error && tvRemoteActivateEvent(e)) {
        if (isDown)
            _retry();
        return true;
    }
    return false;
}

bool CatchupScreenState::_daysKey(int key, int step, const TvKeyEvent& e, bool isDown)
{
    const int d = _dayN;
    // The strip can lose its days while focused, for instance when a new load fails. The key then
    // just moves the focus to the pane.
    if (_days.isEmpty()) {
        setZone(CatchupZone::progs);
        return true;
    }
    if (key == Qt::Key_Up) {
        if (isDown)
            _enterSearch(CatchupZone::days);
        return true;
    }
    if (key == Qt::Key_Down) {
        if (isDown)
            _toProgs();
        return true;
    }
    if (step < 0) {
        // A held key stops at the first day; leaving for the channels takes a new press.
        if (d == 0) {
            if (isDown)
                _toChannels();
        } else {
            _setDay(d - 1);
        }
        return true;
    }
    // Here a page key moves by a single day, the same as a step, and _setDay ignores a move past
    // the last one.
    if (step > 0 || pageForward(key)) {
        _setDay(d + 1);
        return true;
    }
    if (pageBack(key)) {
        _setDay(d - 1);
        return true;
    }
    if (key == Qt::Key_Home) {
        _setDay(0);
        return true;
    }
    if (key == Qt::Key_End) {
        _setDay(int(_days.size()) - 1);
        return true;
    }
    // Activating a day works like Down: the day is already shown, so the focus only moves into its
    // rows.
    if (tvRemoteActivateEvent(e)) {
        if (isDown)
            _toProgs();
        return true;
    }
    return false;
}
