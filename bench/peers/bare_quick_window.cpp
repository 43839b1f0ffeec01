// The memory floor of the player's stack: a bare Qt Quick window (one
// rectangle, one text) at the player's window size, idle for --idle-ms after
// its first frame, then its resident and anonymous memory from
// /proc/self/status as one JSON line.
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace {
long long statusKb(const QByteArray& field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    int idleMs = 10000;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--idle-ms"));
    if (at >= 0 && at + 1 < args.size())
        idleMs = args.at(at + 1).toInt();

    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { width: 1280; height: 820; visible: true; color: \"black\"\n"
                    "  Rectangle { anchors.fill: parent; anchors.margins: 40; color: \"#101418\" }\n"
                    "  Text { anchors.centerIn: parent; color: \"white\"; font.pixelSize: 32; text: \"Bare window\" } }\n");
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [idleMs] {
            QTimer::singleShot(idleMs, qApp, [] {
                std::printf("{\"rss_kb\":%lld,\"anon_kb\":%lld}\n", statusKb("VmRSS:"), statusKb("RssAnon:"));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        },
        Qt::SingleShotConnection);
    return app.exec();
}
