#pragma once

#include "models/channel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

struct AuthStatus;

// The provider fingerprint: 12 hex characters of SHA-1 over the Xtream base
// URL (trimmed, lower case, no trailing "/"), "|" and the trimmed user name.
// None when either is empty.
std::optional<QString> catchupFingerprint(const QString& base, const QString& user);
// The fingerprint of a device record's Xtream account, remembered for the
// last credentials read.
std::optional<QString> catchupFingerprintOf(const AuthStatus* record);

struct CatchupEncoded {
    QString text;
    bool cut = false; // some ids did not fit
};

using CatchupCancelled = std::function<bool()>;

// Which live channels of one provider keep an archive, and for how many
// days: id (ASCII digits) → 1..365, in live-list order.
class CatchupArchive {
public:
    static constexpr int kMaxIds = 60'000;
    static constexpr int kMaxChars = 600'000;

    QString fingerprint;

    int count() const { return int(_order.size()); }
    int daysForId(const QString& id) const { return _days.value(id, 0); }
    void set(const QString& id, int days);
    // (days, ids) in ascending days, ids in insertion order.
    QList<std::pair<int, QStringList>> _groups() const;

    // All three run on the UI loop in slices of about 5 ms; none when cancelled.
    static QCoro::Task<std::optional<CatchupArchive>> build(QList<Channel> live, QString fingerprint, CatchupCancelled cancelled);
    static QCoro::Task<std::optional<CatchupEncoded>> encodeSliced(CatchupArchive archive, CatchupCancelled cancelled);
    static QCoro::Task<std::optional<CatchupArchive>> decodeSliced(QString text, CatchupCancelled cancelled);

private:
    QStringList _order;
    QHash<QString, int> _days;
};
