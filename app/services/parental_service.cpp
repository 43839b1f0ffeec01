/*
 * Stores the parental PIN and the locked groups, and decides from them which categories and names
 * are hidden. ParentalService keeps the salted digest, the failure count and the wait in Prefs and
 * emits changed after a saved edit. ParentalGuard copies the PIN flag and the locked set on that
 * signal, adds the adult-name matchers and a timed unlock, and raises a revision number whenever
 * its answers may differ. Lists can have their per-item facts worked out ahead in worker threads.
 * init has to run before the guard follows the service.
 */
#include "services/parental_service.h"

#include "services/adult_matcher.h"
#include "services/prefs.h"
#include "services/storage_notices.h"
#include "utils/clock.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>

// ---------------------------------------------------------------- service

ParentalService::ParentalService(Prefs* prefs, Clock* clock, QObject* parent)
    : QObject(parent), _prefs(prefs), _clock(clock)
{
    loadLocked();
}

ParentalService& ParentalService::instance()
{
    static ParentalService* shared = new ParentalService();
    return *shared;
}

// A Prefs or Clock passed to the constructor takes the place of the shared instance.
Prefs& ParentalService::prefs() const { return _prefs ? *_prefs : Prefs::instance(); }
Clock& ParentalService::clock() const { return _clock ? *_clock : Clock::instance(); }

void ParentalService::loadLocked()
{
    const QStringList list = prefs().getStringList(QString::fromLatin1(kLockedGroupsKey)).value_or(QStringList());
    _locked = QSet<QString>(list.begin(), list.end());
}

bool ParentalService::isValidPin(const QString& pin)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}$"));
    return re.match(pin).hasMatch();
}

namespace {
// setPin and verifyPin both hash through here; changing the order or the encoding would make every
// stored PIN fail to match.
QByteArray pinDigest(const QByteArray& salt, const QString& pin)
{
    return QCryptographicHash::hash(salt + pin.toUtf8(), QCryptographicHash::Sha256);
}

// Stored form: "s256:" + salt (hex) + ":" + digest (hex).
bool parseStored(const QString& stored, QByteArray* salt, QByteArray* digest)
{
    const QStringList parts = stored.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != QLatin1String("s256"))
        return false;
    *salt = QByteArray::fromHex(parts[1].toLatin1());
    *digest = QByteArray::fromHex(parts[2].toLatin1());
    // A 16-byte salt and a 32-byte SHA-256 digest are required. A value of another shape reads as
    // no PIN: hasPin is false and verifyPin answers noPin.
    return salt->size() == 16 && digest->size() == 32;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differences over the whole length instead of stopping at the first, so the time
    // taken doesn't show how many leading bytes agree.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
}

bool ParentalService::hasPin() const
{
    QByteArray salt, digest;
    return parseStored(prefs().stringOr(QString::fromLatin1(kPinKey), QString()), &salt, &digest);
}

bool ParentalService::setPin(const QString& pin)
{
    if (!isValidPin(pin))
        return false;
    QByteArray salt(16, Qt::Uninitialized);
    // Fills the 16 bytes as four 32-bit words, hence the division by 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    const QString stored = QStringLiteral("s256:") + QString::fromLatin1(salt.toHex()) + QLatin1Char(':')
        + QString::fromLatin1(pinDigest(salt, pin).toHex());
    // A PIN the next start would not have protects nothing: not kept then.
    if (!storage_notices::saveUserChange(prefs(), [&] {
            prefs().setString(QString::fromLatin1(kPinKey), stored);
            // A new PIN starts with no failures and no wait left over from the old one.
            prefs().removeAll({QString::fromLatin1(kFailsKey), QString::fromLatin1(kWaitUntilKey)});
        }))
        return false;
    emit changed();
    return true;
}

bool ParentalService::removePin()
{
    // The locked groups go together with the PIN. The copy in memory is cleared only after the
    // save succeeded, so a failed save leaves both as they were.
    if (!storage_notices::saveUserChange(prefs(), [&] {
            prefs().removeAll({QString::fromLatin1(kPinKey), QString::fromLatin1(kLockedGroupsKey),
                               QString::fromLatin1(kFailsKey), QString::fromLatin1(kWaitUntilKey)});
        }))
        return false;
    _locked.clear();
    emit changed();
    return true;
}

int ParentalService::throttleSecondsLeft() const
{
    const qint64 until = prefs().intOr(QString::fromLatin1(kWaitUntilKey), 0);
    const qint64 now = clock().nowMs();
    if (until <= now)
        return 0;
    // A wall clock set back never makes the wait longer than the longest one.
    const qint64 left = qMin<qint64>(until - now, kMaxWaitS * 1000LL);
    // Rounds up, so 1 ms left still reports 1 second and 0 means the wait is really over.
    return static_cast<int>((left + 999) / 1000);
}

PinCheck ParentalService::verifyPin(const QString& pin)
{
    QByteArray salt, digest;
    if (!parseStored(prefs().stringOr(QString::fromLatin1(kPinKey), QString()), &salt, &digest))
        return {PinCheck::Result::noPin, 0};
    // Tested before the PIN is compared: during a wait even the right PIN is refused, and the
    // attempt doesn't add to the failure count.
    if (const int wait = throttleSecondsLeft(); wait > 0)
        return {PinCheck::Result::throttled, wait};
    if (isValidPin(pin) && sameBytes(pinDigest(salt, pin), digest)) {
        prefs().removeAll({QString::fromLatin1(kFailsKey), QString::fromLatin1(kWaitUntilKey)});
        return {PinCheck::Result::ok, 0};
    }
    // The count is kept in Prefs, not in a member, so a new service object on the same Prefs
    // continues it.
    const qint64 fails = prefs().intOr(QString::fromLatin1(kFailsKey), 0) + 1;
    prefs().setInt(QString::fromLatin1(kFailsKey), fails);
    int wait = 0;
    if (fails >= kFreeTries) {
        // The wait doubles with each failure from kFreeTries on: that failure gives kFirstWaitS,
        // three failures later 8 times as much, up to kMaxWaitS. Capping the exponent at 16 keeps
        // the shift in range however large the count grows.
        const qint64 steps = qMin<qint64>(fails - kFreeTries, 16);
        wait = static_cast<int>(qMin<qint64>(kFirstWaitS * (1LL << steps), kMaxWaitS));
        prefs().setInt(QString::fromLatin1(kWaitUntilKey), clock().nowMs() + wait * 1000LL);
    }
    return {PinCheck::Result::wrong, wait};
}

void ParentalService::setLockedGroups(const QSet<QString>& groups)
{
    QStringList list(groups.begin(), groups.end());
    // A QSet has no fixed order; sorting makes equal sets store equal lists.
    list.sort();
    if (!storage_notices::saveUserChange(prefs(), [&] { prefs().setStringList(QString::fromLatin1(kLockedGroupsKey), list); }))
        return;
    // Has to precede the signal, because the guard reads the locked groups again in its slot.
    _locked = groups;
    emit changed();
}

// ---------------------------------------------------------------- guard

ParentalGuard::ParentalGuard(ParentalService* service, Clock* clock, QObject* parent)
    : QObject(parent), _service(service), _clock(clock),
      _adult{&AdultMatcher::isAdultName, &AdultMatcher::isAdultCategory, &AdultMatcher::isAdultNameAnyThread}
{
    _lapseTimer.setSingleShot(true);
    // armTimer may have started a shorter run than the unlock period, so the timer is armed again
    // for what is left; once the period is over, armTimer does nothing.
    connect(&_lapseTimer, &QTimer::timeout, this, [this] {
        checkLapse();
        armTimer();
    });
}

ParentalGuard& ParentalGuard::instance()
{
    static ParentalGuard* shared = new ParentalGuard();
    return *shared;
}

void ParentalGuard::init()
{
    // A second run would connect the signals twice, and each change would then bump twice.
    if (_initialised)
        return;
    _initialised = true;
    ParentalService& svc = _service ? *_service : ParentalService::instance();
    connect(&svc, &ParentalService::changed, this, [this] {
        // Reloads before bumping, so whoever reacts to revisionChanged already gets answers from
        // the new state.
        reloadFromService();
        bump();
    });
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, &ParentalGuard::onLifecycle);
    reloadFromService();
}

void ParentalGuard::reloadFromService()
{
    ParentalService& svc = _service ? *_service : ParentalService::instance();
    _pinSet = svc.hasPin();
    _locked = svc.lockedGroups();
}

void ParentalGuard::setAdultMatcher(AdultMatcherFns matcher)
{
    _adult = std::move(matcher);
    // The stored facts hold the old matcher's results.
    _facts.clear();
    ++_matcherEpoch; // facts being worked out with the old rules are dropped
    bump();
}

// A list is recognised by element type, address and size, not by its contents. The pointer leads
// into _facts and holds only until that container changes.
ParentalGuard::ListFacts* ParentalGuard::knownFacts(std::type_index type, const void* data, qsizetype size) const
{
    for (ListFacts& f : _facts)
        if (f.type == type && f.data == data && f.size == size)
            return &f;
    return nullptr;
}

ParentalGuard::ListFacts& ParentalGuard::addFacts(std::type_index type, const void* data, qsizetype size,
                                                  std::shared_ptr<void> input) const
{
    ListFacts f;
    f.type = type;
    f.data = data;
    f.size = size;
    f.input = std::move(input);
    f.category.resize(size);
    f.adultName.resize(size);
    // At most four lists are remembered; the one added first is dropped, however recently it was
    // used.
    if (_facts.size() >= 4)
        _facts.removeFirst();
    _facts.append(std::move(f));
    return _facts.last();
}

namespace {
// Groups A, B, A give categories {A, B} and category {0, 1, 0}; index maps each name to its
// position in categories.
struct CategoryFacts {
    QHash<QString, int> index;
    QStringList categories;
    QVector<int> category;
};
} // namespace

QCoro::Task<void> ParentalGuard::prepareFactsOf(std::type_index type, const void* data, qsizetype size,
                                                std::shared_ptr<void> input, TextAt groupAt, TextAt nameAt)
{
    // The workers get their own copy, so setAdultMatcher can replace _adult while they run.
    const std::function<bool(const QString&)> matcher = _adult.isAdultNameAnyThread;
    if (size == 0 || !matcher)
        co_return;
    if (const ListFacts* f = knownFacts(type, data, size); f && f->computed >= size)
        co_return;
    // A second request for a list already in work waits for that run instead of starting its own.
    std::shared_ptr<AsyncResult<bool>> running;
    for (const PendingFacts& p : std::as_const(_pendingFacts))
        if (p.type == type && p.data == data && p.size == size)
            running = p.done;
    if (running) {
        auto t = AsyncResult<bool>::wait(running);
        co_await t;
        co_return;
    }
    auto done = std::make_shared<AsyncResult<bool>>();
    // Registered before the first co_await, so a request arriving while this one is suspended
    // finds it.
    _pendingFacts.append({type, data, size, done});
    const int epoch = _matcherEpoch;
    // The guard may be destroyed during an await; from there on members are reached only through
    // self, after a check.
    QPointer<ParentalGuard> self(this);
    // The categories in first-seen order in one worker, the names in a few
    // more, each over its own stretch of the list.
    QFuture<CategoryFacts> cats = QtConcurrent::run([size, groupAt] {
        CategoryFacts c;
        c.category.resize(size);
        for (qsizetype i = 0; i < size; ++i) {
            const QString group = groupAt(i);
            auto it = c.index.constFind(group);
            if (it == c.index.constEnd()) {
                it = c.index.insert(group, int(c.categories.size()));
                c.categories.append(group);
            }
            c.category[i] = it.value();
        }
        return c;
    });
    // Leaves one pool thread for the category worker. With 4 threads there are 3 parts, and 10
    // items split into stretches of 4, 4 and 2.
    const qsizetype parts = std::clamp<qsizetype>(QThreadPool::globalInstance()->maxThreadCount() - 1, 1, 4);
    const qsizetype stretch = (size + parts - 1) / parts;
    QList<QFuture<QBitArray>> names;
    for (qsizetype from = 0; from < size; from += stretch) {
        const qsizetype to = std::min(size, from + stretch);
        names.append(QtConcurrent::run([from, to, nameAt, matcher] {
            // Each worker fills its own array, numbered from 0: neighbouring bits share a byte, so
            // threads can't write to one common QBitArray.
            QBitArray bits(to - from);
            for (qsizetype i = from; i < to; ++i)
                if (matcher(nameAt(i)))
                    bits.setBit(i - from);
            return bits;
        }));
    }
    CategoryFacts c = co_await cats;
    QBitArray adult(size);
    qsizetype at = 0;
    // Awaited in the order they were started, so at is the list position where each stretch
    // begins.
    for (QFuture<QBitArray>& f : names) {
        const QBitArray bits = co_await f;
        for (qsizetype i = 0; i < bits.size(); ++i)
            if (bits.testBit(i))
                adult.setBit(at + i);
        at += bits.size();
    }
    if (!self) {
        // Completed on this path too, or those waiting on the same run would never resume.
        done->complete(false);
        co_return;
    }
    self->_pendingFacts.removeIf([&done](const PendingFacts& p) { return p.done == done; });
    if (self->_matcherEpoch != epoch) {
        done->complete(false);
        co_return;
    }
    // Looked up afresh, since _facts may have changed during the awaits.
    ListFacts* f = self->knownFacts(type, data, size);
    if (!f)
        f = &self->addFacts(type, data, size, std::move(input));
    // A walk that got there first found the same facts (both go in order).
    if (f->computed < size) {
        f->index = std::move(c.index);
        f->categories = std::move(c.categories);
        f->category = std::move(c.category);
        f->adultName = std::move(adult);
        f->computed = size;
        // Verdicts go by category position and the positions were just replaced, so updateVerdicts
        // has to decide them all again.
        f->categoryBlocked.clear();
        f->verdictRevision = -1;
    }
    done->complete(true);
}

// With 5 verdicts, 7 categories and an unchanged revision, only positions 5 and 6 are decided. The
// verdicts leave the PIN and the unlock period out of account.
void ParentalGuard::updateVerdicts(ListFacts& facts) const
{
    // New categories met by a later slice get their verdict; a new
    // revision decides every category again.
    qsizetype from = facts.categoryBlocked.size();
    if (facts.verdictRevision != _revision) {
        facts.verdictRevision = _revision;
        from = 0;
    }
    facts.categoryBlocked.resize(facts.categories.size());
    for (qsizetype k = from; k < facts.categories.size(); ++k)
        facts.categoryBlocked[k] = categoryBlockedIgnoringLock(facts.categories.at(k));
}

void ParentalGuard::bump()
{
    ++_revision;
    emit revisionChanged();
}

int ParentalGuard::revision() const
{
    // Counts an unlock that has run out even if the timer hasn't fired yet, so reading the
    // revision can emit revisionChanged.
    checkLapse();
    return _revision;
}

void ParentalGuard::checkLapse() const
{
    if (!_unlockedUntil)
        return;
    // Monotonic time, so setting the wall clock neither stretches nor shortens the unlock.
    const qint64 now = (_clock ? *_clock : Clock::instance()).monotonicMs();
    if (now < *_unlockedUntil)
        return;
    // Cleared before the bump: slots that query the guard again come back here and return at the
    // first test.
    _unlockedUntil.reset();
    qDebug() << "[Parental] unlock period over";
    const_cast<ParentalGuard*>(this)->bump();
}

bool ParentalGuard::unlocked() const
{
    checkLapse();
    return _unlockedUntil.has_value();
}

bool ParentalGuard::restricting() const { return _pinSet && !unlocked(); }

void ParentalGuard::armTimer()
{
    _lapseTimer.stop();
    if (!_unlockedUntil)
        return;
    const qint64 now = (_clock ? *_clock : Clock::instance()).monotonicMs();
    const qint64 left = qMax<qint64>(1, *_unlockedUntil - now);
    // The cap of 24 hours, 86,400,000 ms, fits an int. With 30 hours left the timer runs for 24
    // and is then armed for the other 6.
    _lapseTimer.start(static_cast<int>(qMin<qint64>(left, 24LL * 3600 * 1000)));
}

void ParentalGuard::markUnlocked()
{
    _unlockedUntil = (_clock ? *_clock : Clock::instance()).monotonicMs() + _unlockMs;
    armTimer();
    bump();
}

void ParentalGuard::lockNow()
{
    // Asked before the reset, and it settles a period that has already run out; _lockEpoch
    // therefore counts only unlocks that were cut short here.
    const bool wasUnlocked = unlocked();
    _unlockedUntil.reset();
    _lapseTimer.stop();
    if (wasUnlocked)
        ++_lockEpoch;
    bump();
}

void ParentalGuard::onLifecycle(AppLifecycleState state)
{
    // Leaving the foreground ends an unlock; when none is running, nothing is bumped.
    if ((state == AppLifecycleState::paused || state == AppLifecycleState::hidden
         || state == AppLifecycleState::detached)
        && unlocked())
        lockNow();
}

bool ParentalGuard::categoryBlockedIgnoringLock(const QString& name) const
{
    // Items without a category are never blocked by category; their name can still block them.
    if (name.isEmpty())
        return false;
    if (_locked.contains(name))
        return true;
    return _adult.isAdultCategory && _adult.isAdultCategory(name);
}

bool ParentalGuard::categoryLockedByUser(const QString& name) const
{
    // True only when the user's list is the sole reason, not when the matcher would block the
    // category anyway.
    return _locked.contains(name) && !(_adult.isAdultCategory && _adult.isAdultCategory(name));
}

QString ParentalGuard::lockTextKey(const QString& category, const QString& name) const
{
    if (categoryLockedByUser(category) && !adultName(name))
        return QStringLiteral("categoryLockedByYou");
    return QStringLiteral("adultContentLocked");
}

bool ParentalGuard::isCategoryBlocked(const QString& name) const
{
    return restricting() && categoryBlockedIgnoringLock(name);
}

bool ParentalGuard::adultName(const QString& name) const
{
    return !name.isEmpty() && _adult.isAdultName && _adult.isAdultName(name);
}

bool ParentalGuard::isBlocked(const QString& category, const QString& name) const
{
    if (!restricting())
        return false;
    return categoryBlockedIgnoringLock(category) || adultName(name);
}

// Unlike isBlocked, stays true during an unlock: it depends on a PIN being set, not on whether it
// was entered.
bool ParentalGuard::isProtected(const QString& group, const QString& name) const
{
    if (!_pinSet)
        return false;
    return categoryBlockedIgnoringLock(group) || adultName(name);
}

bool ParentalGuard::isProtectedEntry(const QString& group, const QString& id, const QString& name, const QString& type) const
{
    if (!_pinSet)
        return false;
    return isProtected(group, name) || isLegacyEpisode(type, id, group, name) || isUnverifiedId(id);
}

bool ParentalGuard::isLegacyEpisode(const QString& type, const QString& id, const QString& group, const QString& name)
{
    if (type != QLatin1String("series") || !id.startsWith(QLatin1String("ep_")) || group.isEmpty())
        return false;
    // For group "Show", the name "Show S1 E2" passes: after "Show S" the rest, "1 E2", has to be
    // digits followed by " E".
    if (!name.startsWith(group + QLatin1String(" S")))
        return false;
    static const QRegularExpression tail(QStringLiteral("^[0-9]+ E"));
    return tail.match(QStringView(name).mid(group.size() + 2)).hasMatch();
}

// The strings are taken by value because the coroutine can stay suspended longer than the caller's
// arguments live.
QCoro::Task<bool> ParentalGuard::ensureAllowed(QObject* context, QString category, QString name)
{
    if (!isBlocked(category, name))
        co_return true;
    co_return co_await prompt(context);
}

namespace {
ParentalGuard::PinVerifier& pinVerifier()
{
    // One verifier for the whole process, shared by every guard and created on first use.
    static ParentalGuard::PinVerifier verifier;
    return verifier;
}

QCoro::Task<bool> withoutPinView(ParentalService* service)
{
    ParentalService& svc = service ? *service : ParentalService::instance();
    // With no way to ask, access is granted only if no PIN exists; otherwise the answer is no.
    if (!svc.hasPin())
        co_return true;
    qDebug() << "[PinPad] no view to show the PIN pad";
    co_return false;
}
} // namespace

void ParentalGuard::setPinVerifier(PinVerifier verifier) { pinVerifier() = std::move(verifier); }

QCoro::Task<bool> ParentalGuard::prompt(QObject* context)
{
    QPointer<QObject> ctx(context);
    // The starter and its task are named before the await: g++ 12 destroys
    // a capturing lambda temporary inside a co_await twice (here: the
    // caller's QPointer, which corrupts the caller's weak reference count).
    std::function<QCoro::Task<bool>()> start = [this, ctx]() -> QCoro::Task<bool> {
        // The guard's own _prompt comes first, then the process-wide verifier, then the answer
        // without a view.
        if (_prompt)
            return _prompt(ctx.data());
        if (const PinVerifier& verifier = pinVerifier())
            return verifier(ctx.data(), _service);
        return withoutPinView(_service);
    };
    auto flight = _promptFlight.join(start);
    const bool ok = co_await flight;
    // If an unlock is already running when the answer arrives, its end isn't moved and no extra
    // revision is raised.
    if (ok && !unlocked())
        markUnlocked();
    co_return ok;
}
