// The log recorder the tests share: captures that overlap, and messages
// logged from other threads while captures come and go.
#include "support/log_capture.h"

#include <QDebug>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using olvotest::LogCapture;

TEST(LogCapture, OverlappingCapturesEachSeeTheLinesOfTheirOwnLife)
{
    auto outer = std::make_unique<LogCapture>();
    qDebug() << "first";
    {
        LogCapture inner;
        qDebug() << "second";
        EXPECT_EQ(inner.lines(), QStringList{"second"});
    }
    qDebug() << "third";
    EXPECT_EQ(outer->lines(), (QStringList{"first", "second", "third"}));

    // One that ends before the one made after it.
    auto later = std::make_unique<LogCapture>();
    outer.reset();
    qDebug() << "fourth";
    EXPECT_EQ(later->lines(), QStringList{"fourth"});
    later.reset();
    qDebug() << "after every capture";
}

TEST(LogCapture, LinesFromAnotherThreadWhileCapturesComeAndGo)
{
    // The worker's many lines go nowhere once no capture takes them.
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    std::atomic<bool> stop{false};
    std::atomic<int> logged{0};
    std::thread writer([&] {
        while (!stop.load()) {
            qDebug("worker line");
            ++logged;
        }
    });
    int seen = 0;
    for (int i = 0; i < 300; ++i) {
        LogCapture capture;
        const int before = logged.load();
        while (logged.load() < before + 2)
            std::this_thread::yield();
        seen += capture.count(QStringLiteral("worker line")) > 0 ? 1 : 0;
    }
    stop = true;
    writer.join();
    qInstallMessageHandler(before);
    EXPECT_EQ(seen, 300) << "every capture saw the lines logged while it lived";
}
