/*
 * Finds a lasting device id and gathers the facts of the device profile. get() tries the item
 * store first, then adds a new id to it, and turns to the machine's own id last. The store maps a
 * service and an account to a file path and refuses names that do not fit one path component. The
 * profile is separate: fromSystem() reads the facts and profile() only converts them.
 */
#include "device_identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Item files are tiny; anything larger is not one of ours.
constexpr qint64 kMaxItemBytes = 64 * 1024;

// The pattern allows dots, so "." and ".." are excluded by name; otherwise they would lead to
// another directory. A slash is outside the pattern, and an empty part fails it too.
bool safeComponent(const QString& part)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return part != QLatin1String(".") && part != QLatin1String("..") && allowed.match(part).hasMatch();
}

// Reads at most 4096 bytes. A file that cannot be opened gives the same empty text as a blank one,
// so callers test only for emptiness.
QString readSmallText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

} // namespace

FileSecretItemStore::FileSecretItemStore(QString rootDir) : _root(std::move(rootDir)) {}

QString FileSecretItemStore::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/OlvoPlayer/keychain");
}

std::optional<QString> FileSecretItemStore::itemPath(const QString& service, const QString& account) const
{
    // With an empty root the path would start at "/", so that is refused like a bad name.
    if (_root.isEmpty() || !safeComponent(service) || !safeComponent(account))
        return std::nullopt;
    return _root + QLatin1Char('/') + service + QLatin1Char('/') + account;
}

std::optional<QByteArray> FileSecretItemStore::read(const QString& service, const QString& account)
{
    const auto path = itemPath(service, account);
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    // isFile() follows symbolic links, hence the separate test for them. A file of exactly 65,536
    // bytes is still read; one byte more is refused.
    if (!info.isFile() || info.isSymLink() || info.size() > kMaxItemBytes)
        return std::nullopt;
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.read(kMaxItemBytes);
}

bool FileSecretItemStore::add(const QString& service, const QString& account, const QByteArray& data)
{
    const auto path = itemPath(service, account);
    if (!path)
        return false;
    const QString dir = QFileInfo(*path).absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    ::chmod(QFile::encodeName(_root).constData(), 0700);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    // exists() follows links and is false for a dangling one, so the link itself is tested as
    // well.
    if (QFileInfo::exists(*path) || QFileInfo(*path).isSymLink())
        return false;

    // Created in the item's own directory because link() cannot cross file systems.
    QTemporaryFile tmp(dir + QStringLiteral("/.item-XXXXXX"));
    if (!tmp.open()) // created with mode 0600
        return false;
    // flush() empties Qt's buffer into the kernel and fsync() pushes it to the disk. Both come
    // before the link, so the item's name is given only to written data.
    if (tmp.write(data) != data.size() || !tmp.flush() || ::fsync(tmp.handle()) != 0)
        return false;
    // link() fails with EEXIST when the item appeared meanwhile: add only
    // when absent, and never a half-written item.
    const QByteArray from = QFile::encodeName(tmp.fileName());
    const QByteArray to = QFile::encodeName(*path);
    // The link is a second name for the same file. The temporary name is removed when `tmp` goes
    // out of scope, and the item keeps the data.
    return ::link(from.constData(), to.constData()) == 0;
}

std::optional<QString> OlvoMacDeviceId::read(SecretItemStore* store)
{
    if (!store)
        return std::nullopt;
    const auto bytes = store->read(QString::fromLatin1(service), QString::fromLatin1(account));
    if (!bytes)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a QString. With `auto` here, hasError() would
    // be asked before anything was decoded.
    const QString text = utf8.decode(*bytes);
    if (utf8.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

bool OlvoMacDeviceId::write(SecretItemStore* store, const QString& id)
{
    return store && store->add(QString::fromLatin1(service), QString::fromLatin1(account), id.toUtf8());
}

std::optional<QString> OlvoMacDeviceId::platformUUIDFromFile(const QString& path)
{
    const QString text = readSmallText(path);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString OlvoMacDeviceId::randomUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

OlvoMacDeviceId::Sources OlvoMacDeviceId::systemSources(SecretItemStore* store)
{
    Sources s;
    s.store = store;
    // Only stored here; the file is read when get() reaches its last resort.
    s.platformUUID = [] { return platformUUIDFromFile(QStringLiteral("/etc/machine-id")); };
    s.newUuid = randomUuid;
    return s;
}

EncodableMap OlvoMacDeviceId::get(const Sources& sources)
{
    const auto answer = [](const QString& id, const char* source) {
        return EncodableMap{{QStringLiteral("id"), id}, {QStringLiteral("source"), QString::fromLatin1(source)}};
    };
    if (const auto stored = read(sources.store))
        return answer(*stored, "keychain");
    // Sources without a generator fall back to the random one. With no store the new id is
    // dropped, since write() fails, and the hardware id is asked for.
    const QString fresh = sources.newUuid ? sources.newUuid() : randomUuid();
    if (write(sources.store, fresh)) {
        // The answer is what the store holds, never the value just made.
        if (const auto back = read(sources.store))
            return answer(*back, "keychain");
    }
    if (sources.platformUUID) {
        if (const auto hardware = sources.platformUUID())
            return answer(*hardware, "hardware");
    }
    return answer(QString(), "none");
}

DeviceFacts DeviceFacts::fromSystem(const QString& dmiDir)
{
    DeviceFacts f;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf() gives -1 for an unknown value; the memory then stays 0. Widening before the
    // multiplication keeps the product in 64 bits.
    if (pages > 0 && pageSize > 0)
        f.physicalMemoryBytes = qint64(pages) * qint64(pageSize);
    f.kernelRelease = QSysInfo::kernelVersion();
    f.model = readSmallText(dmiDir + QStringLiteral("/product_name"));
    f.manufacturer = readSmallText(dmiDir + QStringLiteral("/sys_vendor"));
    f.appVersionName = QCoreApplication::applicationVersion();
    f.appBuild = QString::fromLatin1(OLVO_APP_BUILD);
    return f;
}

EncodableMap OlvoMacDevice::profile(const DeviceFacts& facts)
{
    // Kernel release "major.minor.patch-extra": the leading digits of the
    // first two parts.
    static const QRegularExpression release(QStringLiteral("^(\\d+)(?:\\.(\\d+))?"));
    // "6.1.0-18-amd64" gives major 6, minor 1 and "6.1"; a bare "6" gives "6.0". Text without
    // leading digits gives 0 and an empty release.
    const auto m = release.match(facts.kernelRelease);
    const int major = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int minor = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
    const QString osRelease = m.hasMatch() ? QStringLiteral("%1.%2").arg(major).arg(minor) : QString();
    // The shift turns bytes into whole mebibytes, rounding down: 8,589,934,592 becomes 8192.
    return EncodableMap{
        {QStringLiteral("totalMemMb"), facts.physicalMemoryBytes >> 20},
        {QStringLiteral("isTv"), false},
        {QStringLiteral("isTablet"), false},
        {QStringLiteral("manufacturer"), facts.manufacturer},
        {QStringLiteral("model"), facts.model},
        {QStringLiteral("osRelease"), osRelease},
        {QStringLiteral("sdk"), major},
        {QStringLiteral("appVersionName"), facts.appVersionName},
        {QStringLiteral("appBuild"), facts.appBuild},
    };
}
