/*
 * Checks how a device id is chosen and kept, and how device facts become the profile map. The id
 * tests mostly build a Sources value from a store, a hardware id and a fresh id, pass it to
 * OlvoMacDeviceId::get and compare the resulting id and source. The expected order is the stored
 * item, reported as keychain, then the hardware id, then an empty id with source none. File-backed
 * cases use temporary folders and reach the item's file directly, to plant contents or inspect
 * what was written. The remaining tests cover the machine-id file, kernel release parsing and DMI
 * names.
 */
#include "device_identity.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

const QString kService = QString::fromLatin1(OlvoMacDeviceId::service);
const QString kAccount = QString::fromLatin1(OlvoMacDeviceId::account);

// Repeats the store's layout, folder/service/account. If that layout changes, this must follow, or
// planted items go unseen and the permission checks look at the wrong path.
QString itemFile(const olvotest::TempDir& dir)
{
    return dir.path() + QLatin1Char('/') + kService + QLatin1Char('/') + kAccount;
}

// Plants an item without going through the store's add, so contents get would not write itself can
// be tested. The ASSERT leaves only this helper, not the calling test. The file is flushed and
// closed on return, before a store reads it.
void writeItem(const olvotest::TempDir& dir, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(itemFile(dir)).absolutePath());
    QFile f(itemFile(dir));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The store is a borrowed pointer that must outlive the result, and nullptr stands for having
// none. The lambdas capture copies, so they stay valid after the parameters are gone.
OlvoMacDeviceId::Sources sources(SecretItemStore* store, std::optional<QString> hardware, QString fresh = QStringLiteral("11111111-2222-3333-4444-555555555555"))
{
    OlvoMacDeviceId::Sources s;
    s.store = store;
    s.platformUUID = [hardware] { return hardware; };
    s.newUuid = [fresh] { return fresh; };
    return s;
}

// Also checks that the map holds exactly these two keys in this order, so each caller tests the
// shape of the answer along with its values.
QPair<QString, QString> idAndSource(const EncodableMap& m)
{
    EXPECT_EQ(m.textKeys(), (QStringList{QStringLiteral("id"), QStringLiteral("source")}));
    return {m.value(QStringLiteral("id")).toString(), m.value(QStringLiteral("source")).toString()};
}

// A store whose add always fails (a locked or read-only item store).
class ReadOnlyStore : public SecretItemStore {
public:
    std::optional<QByteArray> read(const QString&, const QString&) override { return std::nullopt; }
    bool add(const QString&, const QString&, const QByteArray&) override { return false; }
};

// A store that accepts the add but reads back something else.
class RewritingStore : public SecretItemStore {
public:
    std::optional<QByteArray> read(const QString&, const QString&) override
    {
        // Nothing is found until an add has happened, which leads get through its add path first.
        // Afterwards the bytes differ from whatever was added.
        if (stored.isEmpty())
            return std::nullopt;
        return QByteArrayLiteral("FROM-STORE");
    }
    bool add(const QString&, const QString&, const QByteArray& data) override
    {
        stored = data;
        return true;
    }
    QByteArray stored;
};

} // namespace

TEST(OlvoMacDeviceId, FirstRunStoresANewIdAndEveryLaterCallReadsIt)
{
    olvotest::TempDir dir;
    FileSecretItemStore store(dir.path());
    const auto first = idAndSource(OlvoMacDeviceId::get(sources(&store, QStringLiteral("HW"), QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"))));
    // A hardware id is available too, yet the stored fresh id must win.
    EXPECT_EQ(first, qMakePair(QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), QStringLiteral("keychain")));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(itemFile(dir)).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. The item is open to its owner
    // alone, and so is its folder, checked next.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(itemFile(dir)).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A new store object over the same folder (a reinstalled application)
    // and a different fresh id: the stored one wins.
    FileSecretItemStore again(dir.path());
    EXPECT_EQ(idAndSource(OlvoMacDeviceId::get(sources(&again, QStringLiteral("HW"), QStringLiteral("other")))), first);
    // Hidden files are listed as well, so a leftover with a dot name would raise the count above
    // the one item.
    EXPECT_EQ(QDir(QFileInfo(itemFile(dir)).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left behind";
}

TEST(OlvoMacDeviceId, RealRandomIdIsAnUpperCaseUuid)
{
    olvotest::TempDir dir;
    FileSecretItemStore store(dir.path());
    auto s = OlvoMacDeviceId::systemSources(&store);
    const auto [id, source] = idAndSource(OlvoMacDeviceId::get(s));
    EXPECT_EQ(source, QStringLiteral("keychain"));
    // QUuid's default text is lower case and in braces, and this pattern refuses both.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")).match(id).hasMatch()) << id.toStdString();
}

TEST(OlvoMacDeviceId, AnUnreadableItemIsNeverReplaced)
{
    struct Case {
        const char* name;
        QByteArray contents;
    };
    // An empty file is an existing item, not an absent one. The second case passes its length of 3
    // explicitly and holds bytes that cannot occur in valid UTF-8.
    for (const Case& c : {Case{"empty", QByteArray()}, Case{"not UTF-8", QByteArray("\xff\xfe\x80", 3)}}) {
        olvotest::TempDir dir;
        writeItem(dir, c.contents);
        FileSecretItemStore store(dir.path());
        // The fresh id must not appear here: the item exists, so get answers with the hardware id
        // instead of storing a new one.
        EXPECT_EQ(idAndSource(OlvoMacDeviceId::get(sources(&store, QStringLiteral("machine-1")))),
                  qMakePair(QStringLiteral("machine-1"), QStringLiteral("hardware")))
            << c.name;
        QFile f(itemFile(dir));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.contents) << c.name << ": the item is left as it was";
    }
}

TEST(OlvoMacDeviceId, FallsBackToHardwareThenNone)
{
    ReadOnlyStore readOnly;
    // The add fails, so the generated id would be lost by the next run; the hardware id is
    // reported in its place.
    EXPECT_EQ(idAndSource(OlvoMacDeviceId::get(sources(&readOnly, QStringLiteral("machine-2")))),
              qMakePair(QStringLiteral("machine-2"), QStringLiteral("hardware")));
    EXPECT_EQ(idAndSource(OlvoMacDeviceId::get(sources(nullptr, QStringLiteral("machine-3")))),
              qMakePair(QStringLiteral("machine-3"), QStringLiteral("hardware")))
        << "no item store at all";
    EXPECT_EQ(idAndSource(OlvoMacDeviceId::get(sources(nullptr, std::nullopt))), qMakePair(QString(), QStringLiteral("none")));

    // The answer is what the store reads back, not the value just generated.
    RewritingStore rewriting;
    EXPECT_EQ(idAndSource(OlvoMacDeviceId::get(sources(&rewriting, QStringLiteral("hw")))),
              qMakePair(QStringLiteral("FROM-STORE"), QStringLiteral("keychain")));

    // A store folder that cannot be created (a file is in the way).
    olvotest::TempDir dir;
    QFile blocker(dir.file(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FileSecretItemStore blocked(dir.file(QStringLiteral("blocked")));
    // A regular file sits where the store needs its folder, so nothing can be created below it and
    // get falls through to the hardware id.
    EXPECT_EQ(idAndSource(OlvoMacDeviceId::get(sources(&blocked, QStringLiteral("hw")))).second, QStringLiteral("hardware"));
}

TEST(FileSecretItemStore, AddsOnlyWhenAbsentAndRefusesOddNames)
{
    olvotest::TempDir dir;
    FileSecretItemStore store(dir.path());
    EXPECT_TRUE(store.add(QStringLiteral("svc"), QStringLiteral("acct"), "one"));
    // The second add reports failure and leaves the first value, as the read below confirms.
    EXPECT_FALSE(store.add(QStringLiteral("svc"), QStringLiteral("acct"), "two"));
    EXPECT_EQ(store.read(QStringLiteral("svc"), QStringLiteral("acct")), std::optional<QByteArray>("one"));
    EXPECT_FALSE(store.read(QStringLiteral("svc"), QStringLiteral("missing")).has_value());
    // As path parts, ".." and "a/b" would point outside the service folder or deeper into it, and
    // an empty name would mean the folder itself. A space is refused too.
    for (const char* bad : {"..", "a/b", "", "x y"})
        EXPECT_FALSE(store.add(QStringLiteral("svc"), QString::fromLatin1(bad), "z")) << bad;
}

TEST(OlvoMacDeviceId, MachineIdFile)
{
    olvotest::TempDir dir;
    QFile f(dir.file(QStringLiteral("machine-id")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789abcdef0123456789abcdef\n");
    f.close();
    // The newline that ends the file is not part of the id.
    EXPECT_EQ(OlvoMacDeviceId::platformUUIDFromFile(f.fileName()), std::optional<QString>(QStringLiteral("0123456789abcdef0123456789abcdef")));
    EXPECT_FALSE(OlvoMacDeviceId::platformUUIDFromFile(dir.file(QStringLiteral("absent"))).has_value());
}

TEST(OlvoMacDevice, ProfileFieldsInOrder)
{
    DeviceFacts facts;
    // 17179869184 / 1048576 = 16384, the totalMemMb expected below.
    facts.physicalMemoryBytes = 17179869184LL;
    facts.kernelRelease = QStringLiteral("14.5.1");
    facts.model = QStringLiteral("ThinkPad X1");
    facts.manufacturer = QStringLiteral("LENOVO");
    facts.appVersionName = QStringLiteral("1.0.0");
    facts.appBuild = QStringLiteral("7");
    const EncodableMap p = OlvoMacDevice::profile(facts);
    // List equality covers order as well as content, so adding, dropping or moving a profile key
    // fails here.
    EXPECT_EQ(p.textKeys(), (QStringList{QStringLiteral("totalMemMb"), QStringLiteral("isTv"), QStringLiteral("isTablet"), QStringLiteral("manufacturer"),
                                         QStringLiteral("model"), QStringLiteral("osRelease"), QStringLiteral("sdk"), QStringLiteral("appVersionName"),
                                         QStringLiteral("appBuild")}));
    EXPECT_EQ(p.value(QStringLiteral("totalMemMb")).toLongLong(), 16384);
    EXPECT_EQ(p.value(QStringLiteral("isTv")), QVariant(false));
    EXPECT_EQ(p.value(QStringLiteral("isTablet")), QVariant(false));
    EXPECT_EQ(p.value(QStringLiteral("manufacturer")).toString(), QStringLiteral("LENOVO"));
    EXPECT_EQ(p.value(QStringLiteral("model")).toString(), QStringLiteral("ThinkPad X1"));
    EXPECT_EQ(p.value(QStringLiteral("osRelease")).toString(), QStringLiteral("14.5"));
    // sdk is the first number of the kernel release, 14 from 14.5.1.
    EXPECT_EQ(p.value(QStringLiteral("sdk")).toInt(), 14);
    EXPECT_EQ(p.value(QStringLiteral("appVersionName")).toString(), QStringLiteral("1.0.0"));
    EXPECT_EQ(p.value(QStringLiteral("appBuild")).toString(), QStringLiteral("7"));

    struct Release {
        const char* kernel;
        const char* osRelease;
        int sdk;
    };
    // A missing second number counts as 0, so "5" gives "5.0". Text after the numbers is ignored,
    // as in "6.1.0-18-amd64", and a release with no leading number gives an empty osRelease and
    // sdk 0.
    for (const Release r : {Release{"6.1.0-18-amd64", "6.1", 6}, Release{"7.3.0-fc-v793", "7.3", 7}, Release{"5", "5.0", 5}, Release{"", "", 0}, Release{"weird", "", 0}}) {
        facts.kernelRelease = QString::fromLatin1(r.kernel);
        const EncodableMap q = OlvoMacDevice::profile(facts);
        EXPECT_EQ(q.value(QStringLiteral("osRelease")).toString(), QString::fromLatin1(r.osRelease)) << r.kernel;
        EXPECT_EQ(q.value(QStringLiteral("sdk")).toInt(), r.sdk) << r.kernel;
    }
}

TEST(DeviceFacts, ReadsDmiNamesAndMemory)
{
    olvotest::TempDir dmi;
    // Both values end in a newline, which the expected names lack, so the reader has to strip it.
    for (auto [name, value] : {std::pair{"product_name", "Standard PC (Q35)\n"}, std::pair{"sys_vendor", "QEMU\n"}}) {
        QFile f(dmi.file(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(value);
    }
    const DeviceFacts facts = DeviceFacts::fromSystem(dmi.path());
    EXPECT_EQ(facts.model, QStringLiteral("Standard PC (Q35)"));
    EXPECT_EQ(facts.manufacturer, QStringLiteral("QEMU"));
    // Memory and kernel release come from the machine running the test, so only their presence can
    // be checked.
    EXPECT_GT(facts.physicalMemoryBytes, 0);
    EXPECT_FALSE(facts.kernelRelease.isEmpty());

    // A missing folder leaves the names empty and is not an error.
    const DeviceFacts none = DeviceFacts::fromSystem(dmi.file(QStringLiteral("absent")));
    EXPECT_TRUE(none.model.isEmpty());
    EXPECT_TRUE(none.manufacturer.isEmpty());
}
