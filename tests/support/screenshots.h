#pragma once

// Screenshots of view tests, saved under build/artifacts, and the run of a
// test again under Xvfb that draws them the way the desktop does.

#include "support/xvfb_child.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickWindow>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace olvotest {

// build/artifacts/`fileName`.
inline QString artifactPath(const QString& fileName)
{
    return QStringLiteral(OLVO_BINARY_DIR "/artifacts/") + fileName;
}

// Saves what `window` shows as the artifact `fileName`; false when nothing
// was grabbed or the file was not written.
inline bool saveShot(QQuickWindow& window, const QString& fileName)
{
    QDir().mkpath(QStringLiteral(OLVO_BINARY_DIR "/artifacts"));
    const QImage shot = window.grabWindow();
    return !shot.isNull() && shot.save(artifactPath(fileName));
}

// A screenshot test: inside the run under Xvfb, `draw` draws and saves the
// shots; outside, the test `gtestFilter` runs again under Xvfb (skipped when
// xvfb-run is not installed), must pass and leave the artifacts
// `<prefix><shot>.png`.
inline void shotsUnderXvfb(const std::function<void()>& draw, const QString& gtestFilter, int timeoutMs,
                           const QString& prefix, std::initializer_list<const char*> shots,
                           const QString& screen = QStringLiteral("1280x820x24"))
{
    if (inXvfbChild()) {
        draw();
        return;
    }
    const auto result = runUnderXvfb(gtestFilter, timeoutMs, screen);
    if (!result)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_EQ(result->first, 0) << result->second.toStdString();
    for (const char* shot : shots)
        EXPECT_TRUE(QFile::exists(artifactPath(prefix + QLatin1String(shot) + QStringLiteral(".png")))) << shot;
}

} // namespace olvotest
