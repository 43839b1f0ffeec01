#pragma once

#include <QBitArray>
#include <QHash>
#include <QVector>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>

#include "utils/app_lifecycle.h"
#include "utils/async_result.h"
#include "core/shared_flight.h"

class Clock;
class Prefs;

// Outcome of one PIN check.
struct PinCheck {
    enum class Result { ok, wrong, throttled, noPin };
    Result result = Result::wrong;
    int waitSeconds = 0; // seconds before the next try is taken (throttled, or wrong and now throttled)
    bool ok() const { return result == Result::ok; }
};

// The parental PIN and the locked categories in the preferences store.
// The PIN is kept only as a salted SHA-256 digest. Wrong tries are
// throttled: after 5 wrong tries in a row the next try is taken only after
// 30 s, and each further wrong try doubles the wait up to 300 s.
class ParentalService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPinKey = "parental_pin_v1";
    static constexpr const char* kLockedGroupsKey = "parental_locked_groups";
    static constexpr const char* kFailsKey = "parental_pin_fails_v1";
    static constexpr const char* kWaitUntilKey = "parental_pin_wait_until_v1";
    static constexpr int kFreeTries = 5;
    static constexpr int kFirstWaitS = 30;
    static constexpr int kMaxWaitS = 300;

    explicit ParentalService(Prefs* prefs = nullptr, Clock* clock = nullptr, QObject* parent = nullptr);
    static ParentalService& instance();

    bool hasPin() const;
    // Stores a new PIN; false (nothing changes) unless it is exactly 4 digits
    // and could be written (the user is then told).
    bool setPin(const QString& pin);
    // Removes the PIN, the locked categories and the wrong-try throttle;
    // false (nothing changes, the user is told) when that cannot be written.
    bool removePin();
    PinCheck verifyPin(const QString& pin);
    // Whole seconds before a try is taken again (0 = now).
    int throttleSecondsLeft() const;

    QSet<QString> lockedGroups() const { return _locked; }
    // Kept as they were when the change cannot be written (the user is told).
    void setLockedGroups(const QSet<QString>& groups);

    static bool isValidPin(const QString& pin);

signals:
    // PIN set or removed, locked categories changed.
    void changed();

private:
    Prefs& prefs() const;
    Clock& clock() const;
    void loadLocked();

    Prefs* _prefs;
    Clock* _clock;
    QSet<QString> _locked;
};

// The adult-content rules the guard asks (default: `AdultMatcher`).
struct AdultMatcherFns {
    using Rule = std::function<bool(const QString&)>;
    AdultMatcherFns() = default;
    AdultMatcherFns(Rule name, Rule category, Rule nameAnyThread = {})
        : isAdultName(std::move(name)), isAdultCategory(std::move(category)),
          isAdultNameAnyThread(std::move(nameAnyThread))
    {
    }
    std::function<bool(const QString&)> isAdultName;
    std::function<bool(const QString&)> isAdultCategory;
    // The same answers as `isAdultName`, callable from worker threads; when
    // set, the names of a long list are worked out there (`prepareFacts`).
    std::function<bool(const QString&)> isAdultNameAnyThread;
};

// Text of a catalogue item field, absent or present.
inline const QString& parentalText(const QString& s) { return s; }
inline QString parentalText(const std::optional<QString>& s) { return s.value_or(QString()); }

// The parental lock: whether categories and items are hidden now, the
// unlock period, relocking when the app leaves the front, and one PIN
// prompt at a time.
class ParentalGuard : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(bool restricting READ restricting NOTIFY revisionChanged)
    Q_PROPERTY(bool pinSet READ pinSet NOTIFY revisionChanged)
    Q_PROPERTY(int lockEpoch READ lockEpoch NOTIFY revisionChanged)
public:
    static constexpr qint64 kUnlockMs = 1200 * 1000;
    using PinPrompt = std::function<QCoro::Task<bool>(QObject* context)>;

    explicit ParentalGuard(ParentalService* service = nullptr, Clock* clock = nullptr, QObject* parent = nullptr);
    static ParentalGuard& instance();

    // Start-up step: reads the PIN state and the locked categories and
    // starts following the app's lifecycle.
    void init();

    void setAdultMatcher(AdultMatcherFns matcher);
    // This guard's PIN prompt (default: the app's PIN verifier).
    void setPinPrompt(PinPrompt prompt) { _prompt = std::move(prompt); }
    // The app's way of asking for the PIN of `service` (null: the shared
    // one); the PIN pad installs itself here when its view is set. Without
    // one, a set PIN is never entered (the prompt fails) and no PIN lets
    // everything through.
    using PinVerifier = std::function<QCoro::Task<bool>(QObject* context, ParentalService* service)>;
    static void setPinVerifier(PinVerifier verifier);
    // Shortens the unlock period (tests only).
    void setUnlockDurationMs(qint64 ms) { _unlockMs = ms; }

    int revision() const;
    bool pinSet() const { return _pinSet; }
    bool restricting() const;
    bool unlocked() const;
    int lockEpoch() const { return _lockEpoch; }

    // Unlocks for 1200 s (the period starts again on every call).
    void markUnlocked();
    // Locks at once; locking an unlocked guard raises the lock epoch.
    void lockNow();
    void onLifecycle(AppLifecycleState state);
    // Notices a lapsed unlock period (the timer calls it; reads do too).
    void checkLapse() const;

    bool categoryBlockedIgnoringLock(const QString& name) const; // locked by the user or adult
    // The user locked the category and it is not adult by its name (an
    // adult category is blocked for that reason first).
    bool categoryLockedByUser(const QString& name) const;
    // The text key a lock card or a locked tile shows: "categoryLockedByYou"
    // for a category the user locked (and a title not adult by its own
    // name), else "adultContentLocked".
    QString lockTextKey(const QString& category, const QString& name = QString()) const;
    bool isCategoryBlocked(const QString& name) const;
    bool isBlocked(const QString& category, const QString& name) const;
    bool isProtected(const QString& group, const QString& name) const;
    bool isProtectedEntry(const QString& group, const QString& id, const QString& name, const QString& type) const;
    static bool isLegacyEpisode(const QString& type, const QString& id, const QString& group, const QString& name);
    static bool isUnverifiedId(const QString& id) { return id.startsWith(QLatin1String("cwx_")); }

    template <class C> bool isHidden(const C& c) const { return isBlocked(parentalText(c.groupTitle), parentalText(c.name)); }
    template <class C> bool isLegacyEpisode(const C& c) const
    {
        return isLegacyEpisode(parentalText(c.type), parentalText(c.id), parentalText(c.groupTitle), parentalText(c.name));
    }
    template <class C> bool isUnverifiedEntry(const C& c) const { return isUnverifiedId(parentalText(c.id)); }

    // The items of `list` that are not blocked, in order. The same list when
    // it is empty, nothing is blocked or the guard does not restrict.
    // Answers are kept per list identity, revision and length.
    template <class C> QList<C> filterVisible(const QList<C>& list) const;
    // Appends to `out` the items of list[from, to) that are not blocked
    // (all of them when the guard does not restrict): a long list walked in
    // slices. The facts of the list (its categories, its adult names) are
    // worked out once per list, slice by slice as the walk reaches them, and
    // the category verdicts once per revision; so a later walk of the same
    // list after a guard change or a relock only reads them.
    template <class C> void appendVisible(const QList<C>& list, qsizetype from, qsizetype to, QList<C>& out) const;
    // Works out the facts of `list` (its categories, its adult names) in
    // worker threads, when the matcher answers there, so that the first walk
    // of a long list only reads them; at once when they are known or the
    // matcher has no such answer. Callers of one list share one run.
    template <class C> QCoro::Task<void> prepareFacts(QList<C> list);

    // True at once when the item is not blocked; else the PIN prompt's
    // answer (a right PIN unlocks the guard). One prompt at a time: callers
    // arriving while it runs share it; its error reaches every one of them.
    QCoro::Task<bool> ensureAllowed(QObject* context, QString category, QString name = {});
    template <class C> QCoro::Task<bool> ensureAllowedEntry(QObject* context, C c);
    template <class C> QCoro::Task<bool> ensureAllowedResolved(QObject* context, C c, bool verified);

    // Counts of memo use (benchmarks and tests).
    int filterComputations() const { return _filterComputations; }

signals:
    void revisionChanged();

private:
    bool adultName(const QString& name) const;
    QCoro::Task<bool> prompt(QObject* context);
    void bump();
    void armTimer();
    void reloadFromService();

    // Per list: the category of each item (an index into `categories`) and
    // whether its name is adult, for the first `computed` items; and the
    // verdict of each category at revision `verdictRevision`.
    struct ListFacts {
        std::type_index type = typeid(void);
        const void* data = nullptr;
        qsizetype size = 0;
        std::shared_ptr<void> input; // keeps the list's storage alive
        qsizetype computed = 0;
        QHash<QString, int> index;
        QStringList categories;
        QVector<int> category;
        QBitArray adultName;
        int verdictRevision = -1;
        QVector<char> categoryBlocked;
    };
    // The facts of `list`, worked out for its first `upTo` items at least.
    template <class C> ListFacts& factsFor(const QList<C>& list, qsizetype upTo) const;
    // The verdicts of the categories `facts` knows, at the current revision.
    void updateVerdicts(ListFacts& facts) const;
    ListFacts* knownFacts(std::type_index type, const void* data, qsizetype size) const;
    ListFacts& addFacts(std::type_index type, const void* data, qsizetype size, std::shared_ptr<void> input) const;
    using TextAt = std::function<QString(qsizetype)>;
    QCoro::Task<void> prepareFactsOf(std::type_index type, const void* data, qsizetype size,
                                     std::shared_ptr<void> input, TextAt groupAt, TextAt nameAt);
    struct PendingFacts {
        std::type_index type = typeid(void);
        const void* data = nullptr;
        qsizetype size = 0;
        std::shared_ptr<AsyncResult<bool>> done;
    };

    struct Memo {
        std::type_index type = typeid(void);
        const void* data = nullptr;
        qsizetype size = 0;
        int revision = -1;
        std::shared_ptr<void> input;  // keeps the input's storage alive
        std::shared_ptr<void> output;
    };

    ParentalService* _service;
    Clock* _clock;
    AdultMatcherFns _adult;
    PinPrompt _prompt;
    qint64 _unlockMs = kUnlockMs;
    bool _pinSet = false;
    QSet<QString> _locked;
    mutable std::optional<qint64> _unlockedUntil; // monotonic ms
    mutable int _revision = 0;
    int _lockEpoch = 0;
    QTimer _lapseTimer;
    SharedFlight<bool> _promptFlight;
    mutable QList<Memo> _memo;
    mutable QList<ListFacts> _facts;
    QList<PendingFacts> _pendingFacts;
    int _matcherEpoch = 0;
    mutable int _filterComputations = 0;
    bool _initialised = false;
};

template <class C>
ParentalGuard::ListFacts& ParentalGuard::factsFor(const QList<C>& list, qsizetype upTo) const
{
    ListFacts* found = knownFacts(typeid(C), list.constData(), list.size());
    if (!found)
        found = &addFacts(typeid(C), list.constData(), list.size(), std::make_shared<QList<C>>(list));
    ListFacts& f = *found;
    upTo = std::min(upTo, list.size());
    for (qsizetype i = f.computed; i < upTo; ++i) {
        const C& c = list.at(i);
        const QString& group = parentalText(c.groupTitle);
        auto it = f.index.constFind(group);
        if (it == f.index.constEnd()) {
            it = f.index.insert(group, static_cast<int>(f.categories.size()));
            f.categories.append(group);
        }
        f.category[i] = it.value();
        f.adultName[i] = adultName(parentalText(c.name));
    }
    f.computed = std::max(f.computed, upTo);
    return f;
}

template <class C>
QCoro::Task<void> ParentalGuard::prepareFacts(QList<C> list)
{
    auto held = std::make_shared<QList<C>>(list);
    const void* data = held->constData();
    const qsizetype size = held->size();
    // The workers only read the list (a shared copy of it).
    return prepareFactsOf(
        typeid(C), data, size, held, [held](qsizetype i) { return QString(parentalText(held->at(i).groupTitle)); },
        [held](qsizetype i) { return QString(parentalText(held->at(i).name)); });
}

template <class C>
QList<C> ParentalGuard::filterVisible(const QList<C>& list) const
{
    if (list.isEmpty() || !restricting())
        return list;
    const int rev = _revision;
    for (const Memo& m : _memo) {
        if (m.type == typeid(C) && m.data == static_cast<const void*>(list.constData()) && m.size == list.size()
            && m.revision == rev)
            return *static_cast<const QList<C>*>(m.output.get());
    }
    ++_filterComputations;
    // What depends on the list alone is worked out once per list; what
    // depends on the revision is one verdict per category.
    ListFacts& facts = factsFor(list, list.size());
    updateVerdicts(facts);
    QList<C> out;
    qsizetype firstDrop = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const bool blocked = facts.categoryBlocked[facts.category[i]] || facts.adultName.testBit(i);
        if (blocked && firstDrop < 0) {
            firstDrop = i;
            out.reserve(list.size());
            out.append(list.mid(0, i));
        } else if (!blocked && firstDrop >= 0) {
            out.append(list.at(i));
        }
    }
    QList<C> result = firstDrop < 0 ? list : out;
    Memo m;
    m.type = typeid(C);
    m.data = list.constData();
    m.size = list.size();
    m.revision = rev;
    m.input = std::make_shared<QList<C>>(list);
    m.output = std::make_shared<QList<C>>(result);
    // Answers of older revisions can never be asked for again.
    _memo.removeIf([rev](const Memo& old) { return old.revision != rev; });
    if (_memo.size() >= 8)
        _memo.removeFirst();
    _memo.append(m);
    return result;
}

template <class C>
void ParentalGuard::appendVisible(const QList<C>& list, qsizetype from, qsizetype to, QList<C>& out) const
{
    from = std::clamp<qsizetype>(from, 0, list.size());
    to = std::clamp<qsizetype>(to, from, list.size());
    if (from == to)
        return;
    if (!restricting()) {
        out.append(list.mid(from, to - from));
        return;
    }
    ListFacts& facts = factsFor(list, to);
    updateVerdicts(facts);
    for (qsizetype i = from; i < to; ++i) {
        if (!facts.categoryBlocked[facts.category[i]] && !facts.adultName.testBit(i))
            out.append(list.at(i));
    }
}

template <class C>
QCoro::Task<bool> ParentalGuard::ensureAllowedEntry(QObject* context, C c)
{
    const QString group = parentalText(c.groupTitle);
    const QString name = parentalText(c.name);
    if (restricting() && !isBlocked(group, name) && (isLegacyEpisode(c) || isUnverifiedEntry(c)))
        co_return co_await prompt(context);
    co_return co_await ensureAllowed(context, group, name);
}

template <class C>
QCoro::Task<bool> ParentalGuard::ensureAllowedResolved(QObject* context, C c, bool verified)
{
    const QString group = parentalText(c.groupTitle);
    const QString name = parentalText(c.name);
    if (!verified && restricting() && !isBlocked(group, name))
        co_return co_await prompt(context);
    co_return co_await ensureAllowed(context, group, name);
}
