#pragma once

// The catch-up screen's access to the provider: one channel's archived
// programmes (a short-lived cache, one request in flight, the programme
// guide as fallback), the panel's clock offset measured once per provider,
// and the settings the play flow learns per provider. Every learned setting
// lives in the preferences store under a key ending with the provider
// fingerprint.

#include "models/channel.h"
#include "services/catchup/catchup_listing.h"
#include "services/catchup/catchup_url.h"
#include "services/http_client.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Prefs;
class XtreamClient;

struct CatchupPrefs {
    int shiftHours = 0; // -12..14
    bool exactDuration = false;
    CatchupForm form = CatchupForm::path;
    bool hadSuccess = false;
    std::optional<qint64> storedOffsetSec;   // -50,400..50,400
    std::optional<qint64> storedOffsetAtSec; // >= 1
    std::optional<QString> storedZone;
    // The zone key exists; a stored offset is trusted only then.
    bool zoneRecorded = true;

    bool operator==(const CatchupPrefs&) const = default;
};

class CatchupRepository {
public:
    using ClientFor = std::function<std::shared_ptr<XtreamClient>(const CatchupCreds&)>;
    using ClockFn = std::function<qint64()>;
    using GuideFor = std::function<QList<CatchupProgramme>(const Channel&)>;

    CatchupRepository();
    ~CatchupRepository();
    CatchupRepository(const CatchupRepository&) = delete;
    CatchupRepository& operator=(const CatchupRepository&) = delete;

    static CatchupRepository& instance();

    // Replaceable parts (tests); defaults: a provider API client over the
    // process HTTP client, the wall clock in whole seconds, the programme
    // guide, and the process-wide preferences store.
    ClientFor _clientFor;
    ClockFn _clock;
    GuideFor _guideFor;
    Prefs* _prefs = nullptr;

    static constexpr int kCacheEntries = 6;
    static constexpr qint64 kCacheTtlSec = 600;
    static constexpr qint64 kOffsetTrustSec = 43'200;

    // The channel's archive. Throws `CatchupException`: auth when the panel
    // rejects the login (no guide fallback), network when `cancelled`
    // answers true or a load of another channel cancelled this one.
    QCoro::Task<CatchupListing> load(Channel channel, CatchupCreds creds, std::function<bool()> cancelled, int days,
                                     QString fingerprint);
    // Cancels the request in flight and forgets cached listings and offset
    // measurements (the measured zones stay).
    void clearCache();
    void cancelInFlight();

    // The stored offset when trusted, else the panel measured (once per
    // provider at a time); none on any failure.
    QCoro::Task<std::optional<qint64>> panelOffset(CatchupCreds creds, CatchupPrefs prefs, QString fingerprint);
    std::optional<QString> measuredZone(const QString& fingerprint) const;

    // Learned settings; reads give defaults and writes never fail.
    void saveOffset(const QString& fingerprint, qint64 offsetSec, const std::optional<QString>& zone);
    CatchupPrefs loadPrefs(const QString& fingerprint) const;
    std::optional<QString> loadNegative(const QString& fingerprint) const;
    void saveExactDuration(const QString& fingerprint);
    void saveShift(const QString& fingerprint, int hours);
    void saveNegative(const QString& fingerprint, const QString& text);
    void markSuccess(const QString& fingerprint, CatchupForm form);

    static QString _kZone(const QString& fp) { return QStringLiteral("catchup_zone_") + fp; }
    static QString _kOff(const QString& fp) { return QStringLiteral("catchup_off_") + fp; }
    static QString _kExact(const QString& fp) { return QStringLiteral("catchup_exact_") + fp; }
    static QString _kShift(const QString& fp) { return QStringLiteral("catchup_shift_") + fp; }
    static QString _kNeg(const QString& fp) { return QStringLiteral("catchup_neg_") + fp; }
    static QString _kForm(const QString& fp) { return QStringLiteral("catchup_form_") + fp; }
    static QString _kOk(const QString& fp) { return QStringLiteral("catchup_ok_") + fp; }

    static std::shared_ptr<XtreamClient> _defaultClient(const CatchupCreds& creds);
    static QList<CatchupProgramme> _defaultXmltv(const Channel& channel);

    // Keys of the cached listings, oldest first (tests).
    QStringList cachedKeys() const;

    struct State;

private:
    Prefs& prefs() const;
    std::shared_ptr<State> _s;
};
