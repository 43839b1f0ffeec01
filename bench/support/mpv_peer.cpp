/*
 * Measures the time from a load request to the first playback restart along two paths: a separate
 * mpv process that is sent JSON commands over a local socket, and an MpvEngine inside this
 * process. Both use null outputs, apply the caller's properties before loading, and give up after
 * 15 seconds with -1. The process path blocks on its socket, while the engine path keeps the Qt
 * event loop turning so that the engine's signals can arrive.
 */
#include "support/mpv_peer.h"

#include "services/mpv_engine.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include "services/mpv_safety.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// The mpv program's option text for a property (FFmpeg maps keep our
// protocol list, as in the layer).
QString olvobench::mpvCliOption(const QString& key, const QString& value)
{
    QString v = value;
    if (key == "demuxer-lavf-o" || key == "stream-lavf-o") {
        const auto map = MpvSafety::withProtocolWhitelist(MpvSafety::parseKeyValues(value));
        QStringList parts;
        // Each value is written with its length in UTF-8 bytes, so a comma or an equals sign
        // inside it does not split the list: key k with value "a,b" becomes k=%3%a,b.
        for (auto it = map.begin(); it != map.end(); ++it)
            parts << it.key() + "=%" + QString::number(it.value().toUtf8().size()) + "%" + it.value();
        v = parts.join(',');
    }
    return "--" + key + "=" + v;
}

// One first-frame time through the mpv program, driven over its IPC socket.
double olvobench::mpvProgramFirstFrame(const QString& url, const MpvTuning::PropertyList& props)
{
    QTemporaryDir dir;
    const QString sock = dir.filePath("mpv.sock");
    // The caller's properties are appended after these, and mpv lets the later of two equal
    // options win. Both FFmpeg maps go through mpvCliOption here, so they are passed even when
    // `props` names neither.
    QStringList args = {"--no-config", "--idle=yes", "--vo=null", "--ao=null", "--terminal=no",
                        "--ytdl=no", "--load-scripts=no", "--input-ipc-server=" + sock,
                        "--tls-verify=yes", "--user-agent=" + MpvEngineOptions::defaultUserAgent(),
                        "--demuxer-max-bytes=25165824", "--demuxer-max-back-bytes=25165824",
                        mpvCliOption("demuxer-lavf-o", ""), mpvCliOption("stream-lavf-o", "")};
    for (const auto& [k, v] : props)
        args << mpvCliOption(k, v);
    QProcess mpv;
    mpv.start("mpv", args);
    if (!mpv.waitForStarted(5000))
        return -1;
    QLocalSocket s;
    QElapsedTimer connectWait;
    connectWait.start();
    // A started process may not have created its socket yet, so connecting is retried for up to 5
    // seconds.
    while (s.state() != QLocalSocket::ConnectedState && connectWait.elapsed() < 5000) {
        s.connectToServer(sock);
        if (!s.waitForConnected(100))
            QThread::msleep(20);
    }
    if (s.state() != QLocalSocket::ConnectedState) {
        mpv.kill();
        mpv.waitForFinished();
        return -1;
    }
    const QByteArray cmd = QJsonDocument(QJsonObject{{"command", QJsonArray{"loadfile", url}}}).toJson(QJsonDocument::Compact) + "\n";
    // Started only once the socket is connected, which leaves process launch out of the result.
    QElapsedTimer t;
    t.start();
    s.write(cmd);
    s.flush();
    bool first = false, failed = false;
    QByteArray buf;
    while (!first && !failed && t.elapsed() < 15000) {
        if (!s.waitForReadyRead(50))
            continue;
        buf += s.readAll();
        int nl;
        // A read may end in the middle of a message, so only complete lines are parsed and the
        // rest stays in `buf` for the next read. Command replies carry no event name and fall
        // through.
        while ((nl = buf.indexOf('\n')) >= 0) {
            const QJsonObject ev = QJsonDocument::fromJson(buf.left(nl)).object();
            buf.remove(0, nl + 1);
            const QString name = ev.value("event").toString();
            if (name == "playback-restart")
                first = true;
            else if (name == "end-file" && ev.value("reason").toString() == "error")
                failed = true;
        }
    }
    // Read before quitting, so that shutdown is not counted.
    const double secs = first ? t.nsecsElapsed() / 1e9 : -1;
    s.write("{\"command\":[\"quit\"]}\n");
    s.flush();
    if (!mpv.waitForFinished(3000)) {
        mpv.kill();
        mpv.waitForFinished();
    }
    return secs;
}


bool olvobench::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the time limit, so one that already holds succeeds even with
    // a limit of 0.
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// One first-frame time through our layer, in seconds (negative on failure).
double olvobench::layerFirstFrame(const QString& url, const MpvTuning::PropertyList& props)
{
    MpvEngineOptions o;
    o.vo = "null";
    o.ao = "null";
    auto engine = olvobench::run(MpvEngine::create(o));
    if (!engine)
        return -1;
    for (const auto& [k, v] : props)
        olvobench::run(engine->setProperty(k, v));
    // Connected before open(), since the signals may fire while open() is still being awaited.
    bool first = false, failed = false;
    QObject::connect(engine.get(), &MpvEngine::playbackRestart, [&] { first = true; });
    QObject::connect(engine.get(), &MpvEngine::endFile, [&](MpvEndReason r, const QString&) {
        if (r == MpvEndReason::error)
            failed = true;
    });
    QElapsedTimer t;
    t.start();
    olvobench::run(engine->open(url));
    olvobench::waitFor([&] { return first || failed; }, 15000);
    const double secs = first ? t.nsecsElapsed() / 1e9 : -1;
    olvobench::run(engine->dispose());
    return secs;
}

