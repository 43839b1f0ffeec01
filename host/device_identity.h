#pragma once

// The host's device facts: a stable device id that survives reinstalling the
// application, and the device profile. On Linux the item store is a file per
// item under the user's config directory (mode 0600) standing in for the
// macOS Keychain's generic-password items, /etc/machine-id stands in for the
// IOKit platform UUID and the DMI product name for "hw.model".

#include "channels/standard_codec.h"

#include <QString>

#include <functional>
#include <optional>

// Generic-password items keyed by service and account: read, and add only
// when absent. Never updates or deletes an item.
class SecretItemStore {
public:
    virtual ~SecretItemStore() = default;
    // The item's bytes, or nothing when it is missing or cannot be read.
    virtual std::optional<QByteArray> read(const QString& service, const QString& account) = 0;
    // Adds the item; false when it already exists or cannot be written.
    virtual bool add(const QString& service, const QString& account, const QByteArray& data) = 0;
};

// Items as files `<root>/<service>/<account>`, readable by the user alone.
// An item appears complete or not at all (written aside, then linked into
// place, which fails when the item exists).
class FileSecretItemStore : public SecretItemStore {
public:
    explicit FileSecretItemStore(QString rootDir);
    // "<config dir>/OlvoPlayer/keychain" of the current user.
    static QString defaultRoot();

    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    bool add(const QString& service, const QString& account, const QByteArray& data) override;

private:
    std::optional<QString> itemPath(const QString& service, const QString& account) const;
    QString _root;
};

// The stable device id over one item of the store.
namespace OlvoMacDeviceId {
inline constexpr const char* service = "app.olvoplayer.tv.deviceid";
inline constexpr const char* account = "iyljvi-fmtuks-oe-i6";

struct Sources {
    SecretItemStore* store = nullptr;                          // none: no item store on this machine
    std::function<std::optional<QString>()> platformUUID;      // the hardware id, when the machine has one
    std::function<QString()> newUuid;                          // a fresh upper-case UUID text
};

// The item's text when it decodes as UTF-8 and is not empty.
std::optional<QString> read(SecretItemStore* store);
bool write(SecretItemStore* store, const QString& id);
// The trimmed contents of a machine-id file, when not empty.
std::optional<QString> platformUUIDFromFile(const QString& path);
QString randomUuid();
Sources systemSources(SecretItemStore* store);

// {id, source}: the stored id ("keychain"), else a new id stored and read
// back ("keychain"), else the hardware id ("hardware"), else "" ("none").
EncodableMap get(const Sources& sources);
}

// The facts behind the device profile, read from the system or given by tests.
struct DeviceFacts {
    qint64 physicalMemoryBytes = 0;
    QString kernelRelease;  // e.g. "6.1.0-18-amd64"
    QString model;          // DMI product name
    QString manufacturer;   // DMI system vendor
    QString appVersionName;
    QString appBuild;

    static DeviceFacts fromSystem(const QString& dmiDir = QStringLiteral("/sys/class/dmi/id"));
};

namespace OlvoMacDevice {
// The nine entries in order: totalMemMb, isTv, isTablet, manufacturer,
// model, osRelease ("major.minor"), sdk (major), appVersionName, appBuild.
EncodableMap profile(const DeviceFacts& facts);
}
