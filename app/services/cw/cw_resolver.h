#pragma once

// Which item of the active line plays a continue-watching title now: a
// stored own link first, then the provider's stream id rebuilt on an own
// line, then the title looked up by name in the catalogue. The resolver
// shows nothing and changes no stored data. One instance serves the whole
// app, so two overlapping resolutions of one title share one answer and a
// title a complete search did not find is not searched again until the
// catalogue changes.

#include "models/channel.h"
#include "services/cw/cw_entry.h"
#include "services/cw/seen_accounts.h"
#include "services/xtream_client.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class PlayerTimers;

// One page of the title search in the movies or series section.
struct CwSearch {
    QList<Channel> rows;
    // The search covered the whole section and nothing was cut short.
    bool complete = false;
    // Fetches the next page within the given time-out (ms); empty when
    // there is none.
    std::function<QCoro::Task<CwSearch>(int timeoutMs)> more;
};

// The login a provider stream URL carries.
struct CwLogin {
    QString user;
    QString password;
    bool operator==(const CwLogin&) const = default;
};

enum class CwVia { own, sameId, identity };
enum class CwWhy { timeout, needsCatalog, network, noName, unsafeLink };

// Play this channel; `categoryVerified` tells whether its category can be
// trusted for the parental check.
struct CwPlayable {
    Channel channel;
    CwVia via = CwVia::own;
    bool categoryVerified = true;
    bool operator==(const CwPlayable&) const = default;
};
// Several candidates (1: only another version of the title is here).
struct CwAmbiguous {
    int count = 0;
    bool operator==(const CwAmbiguous&) const = default;
};
// Not on this line; `searched`: a complete search found nothing (false:
// the series is here but not the episode).
struct CwNotHere {
    bool searched = true;
    bool operator==(const CwNotHere&) const = default;
};
// No answer now.
struct CwUndecided {
    CwWhy why = CwWhy::network;
    bool operator==(const CwUndecided&) const = default;
};
using CwResolution = std::variant<CwPlayable, CwAmbiguous, CwNotHere, CwUndecided>;

// What the resolver reads of the app state (the app state implements it;
// tests use fakes). Every call may fail; the resolver turns failures into
// answers.
class CwEnv {
public:
    virtual ~CwEnv() = default;
    // The device's own provider lines (the active one first) and the active one.
    virtual QList<SyncLine> lines() const = 0;
    virtual std::optional<SyncLine> activeLine() const = 0;
    virtual bool isRetiredLogin(const QString& url) const = 0;
    virtual bool kindLoaded(const QString& kind) const = 0;
    virtual int sectionsRevision() const = 0;
    virtual std::optional<XtreamCredentials> creds() const = 0;
    virtual QCoro::Task<CwSearch> searchTitles(QString kind, QString text, QString title, int timeoutMs) = 0;
    virtual QCoro::Task<QList<Channel>> resolveChannelsByUrls(QStringList urls) = 0;
    // The decoded "get_series_info" reply; none when it could not be had.
    virtual QCoro::Task<std::optional<QJsonObject>> getSeriesInfo(QString seriesId) = 0;
};

enum class CwLoginState { own, other, unknown };

class CwResolver {
public:
    static constexpr int kTimeoutMs = 6000;
    static constexpr int kSearchBudgetMs = 2500;
    static constexpr int kNoMatchMax = 200;

    // `timers` bound each resolution (the UI loop's real timers when null).
    explicit CwResolver(PlayerTimers* timers = nullptr);
    ~CwResolver();

    // Never fails: every error is `CwUndecided{network}`. `env` must outlive
    // the resolution.
    QCoro::Task<CwResolution> resolve(CwEntry entry, CwEnv* env, bool pinSet);

    // Resolutions running now, and titles remembered as not found.
    int inflightCount() const;
    int noMatchCount() const;

    // The user and password of "…/kind/user/password/x" or of
    // "…/user/password/123[.ext]" (whose user is not a kind word); none
    // otherwise.
    static std::optional<CwLogin> loginOf(const QString& url);
    // "<base>/series/<user>/<password>/<id>.<ext or mp4>".
    static QString episodeUrl(const QString& baseUrl, const QString& user, const QString& password, const QString& id,
                              const QString& ext);
    static CwLoginState loginState(const QString& url, const QList<SyncLine>& lines);
    // The URL is not another account's on a provider the user's lines know.
    static bool ownLogin(const QString& url, const QList<SyncLine>& lines) { return loginState(url, lines) != CwLoginState::other; }
    static bool validUrl(const QString& url);
    static bool legacyEpisodeShape(const QString& name, const QString& seriesTitle);
    // Another account's link moved onto one of the user's lines of its host.
    static std::optional<QString> rebuildOnLine(const QString& url, const QList<SyncLine>& lines,
                                                const std::optional<SyncLine>& active);

    // One episode of a series-info reply.
    struct Ep {
        QString id;
        QString seasonText;
        QString numberText;
        std::optional<int> number;
        QString title;
        QString containerExtension;
        QString movieImage;
    };
    static std::optional<Ep> pickEpisode(const QJsonObject& reply, const CwIdentity& identity);

    struct State;

private:
    std::shared_ptr<State> _s;
};

QDebug operator<<(QDebug d, const CwResolution& r);
