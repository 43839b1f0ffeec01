/*
 * Provides one lasting identity for the device. getMacAddress() answers from memory when it can;
 * otherwise resolve() tries the stored value, then the host's stable id, then random bytes, and
 * saves a newly made identity. The awaiting caller needs the service to outlive the lookup,
 * because the coroutines use its members.
 */
#include "services/mac_service.h"

#include "core/device_id_channel.h"
#include "core/host_bridge.h"
#include "services/prefs.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>

MacService::MacService(Prefs* prefs, HostBridge* bridge) : _prefs(prefs), _bridge(bridge) {}

MacService& MacService::instance()
{
    static MacService service;
    return service;
}

Prefs& MacService::prefs() const { return _prefs ? *_prefs : Prefs::instance(); }

bool MacService::isValid(const QString& mac)
{
    // The groups accept any capital letter, which is wider than the hex digits fromBytes() writes.
    static const QRegularExpression re(QStringLiteral("^VN(:[0-9A-Z]{2}){5}$"));
    return re.match(mac).hasMatch();
}

// Fewer than five bytes give fewer groups, a form isValid() rejects.
QString MacService::fromBytes(const QByteArray& bytes)
{
    const QString hex = QString::fromLatin1(bytes.left(5).toHex()).toUpper();
    QString out = QStringLiteral("VN");
    for (int i = 0; i + 1 < hex.size(); i += 2)
        out += QLatin1Char(':') + hex.mid(i, 2);
    return out;
}

QString MacService::fromStableId(const QString& stableId)
{
    // The prefix and the hash are part of the identity: with either changed, a device without a
    // stored value would get a different one.
    const QByteArray digest = QCryptographicHash::hash((QStringLiteral("macos:") + stableId).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return fromBytes(digest);
}

QString MacService::random()
{
    QByteArray bytes;
    const quint64 r = QRandomGenerator::system()->generate64();
    // Takes the low 40 bits, one byte per turn.
    for (int i = 0; i < 5; ++i)
        bytes.append(static_cast<char>((r >> (8 * i)) & 0xff));
    return fromBytes(bytes);
}

QCoro::Task<QString> MacService::getMacAddress()
{
    if (_mac) {
        const QString& known = *_mac; // a const reference: co_return would move a plain lvalue out
        co_return known;
    }
    co_return co_await _flight.join([this]() { return resolve(); });
}

QCoro::Task<QString> MacService::resolve()
{
    const QString stored = prefs().stringOr(QString::fromLatin1(kPrefKey), QString());
    // A stored value of the wrong form counts as missing and is overwritten below.
    if (isValid(stored)) {
        _mac = stored;
        co_return stored;
    }
    const std::optional<StableDeviceId> stable = co_await DeviceIdChannel::getStableDeviceId(_bridge);
    if (_mac) { // another path settled it meanwhile
        const QString& known = *_mac;
        co_return known;
    }
    QString mac;
    if (stable) {
        mac = fromStableId(stable->id);
    } else {
        qDebug() << "[MacService] no stable id from the host, using a random identity";
        mac = random();
    }
    // A random identity is stored as well, so later runs find it again instead of drawing another.
    prefs().setString(QString::fromLatin1(kPrefKey), mac);
    _mac = mac;
    co_return mac;
}
