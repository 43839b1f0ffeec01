// libmpv is opened by the first engine, not by the application library:
// a process that links the application and never plays maps none of it.
// (One test to a process: any earlier engine would have opened it.)
#include "services/mpv_engine.h"
#include "services/mpv_library.h"

#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

bool libmpvMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

TEST(MpvLibraryTest, OpensAtTheFirstEngineAndNotBefore)
{
    EXPECT_FALSE(libmpvMapped()) << "libmpv is mapped before any engine was made: something links it";
    EXPECT_FALSE(MpvLibrary::loaded());

    MpvEngineOptions o;
    o.vo = QStringLiteral("null");
    o.ao = QStringLiteral("null");
    std::unique_ptr<MpvEngine> engine = run(MpvEngine::create(o));
    ASSERT_TRUE(engine) << qPrintable(MpvLibrary::errorText());
    EXPECT_TRUE(MpvLibrary::loaded());
    EXPECT_TRUE(libmpvMapped());
    // The opened library answers through the forwarded calls.
    EXPECT_TRUE(run(engine->setProperty(QStringLiteral("pause"), QStringLiteral("yes"))));
    EXPECT_EQ(run(engine->getProperty(QStringLiteral("pause"))).toBool(), true);
    run(engine->dispose());
}

} // namespace
