#include "services/crash/crash_sink.h"

#include "utils/clock.h"
#include "utils/scrubber.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

JsonLinesCrashSink::JsonLinesCrashSink(QString filePath, qint64 maxBytes) : _path(std::move(filePath)), _maxBytes(maxBytes) {}

QString JsonLinesCrashSink::defaultPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share/olvoplayer");
    return dir + QStringLiteral("/crash_reports.jsonl");
}

void JsonLinesCrashSink::initialise()
{
    _initialised = true;
    QDir().mkpath(QFileInfo(_path).absolutePath());
}

void JsonLinesCrashSink::write(const QByteArray& line)
{
    if (!_initialised || !_collecting)
        return;
    QFile f(_path);
    const bool restart = f.exists() && f.size() + line.size() > _maxBytes;
    if (!f.open(QIODevice::WriteOnly | (restart ? QIODevice::Truncate : QIODevice::Append)))
        return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(line);
    f.write("\n");
}

static QByteArray line(const QString& kind, const QJsonObject& extra)
{
    QJsonObject o = extra;
    o.insert(QStringLiteral("t"), Clock::instance().nowMs());
    o.insert(QStringLiteral("kind"), kind);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void JsonLinesCrashSink::recordError(const QString& message, bool fatal)
{
    write(line(QStringLiteral("error"), {{QStringLiteral("message"), Scrubber::scrub(message)}, {QStringLiteral("fatal"), fatal}}));
}

void JsonLinesCrashSink::log(const QString& text)
{
    write(line(QStringLiteral("log"), {{QStringLiteral("text"), Scrubber::scrub(text)}}));
}

void JsonLinesCrashSink::setCustomKey(const QString& key, const QVariant& value)
{
    QJsonValue v = value.typeId() == QMetaType::Bool ? QJsonValue(value.toBool()) : QJsonValue(Scrubber::scrub(value.toString()));
    write(line(QStringLiteral("key"), {{QStringLiteral("key"), key}, {QStringLiteral("value"), v}}));
}

void JsonLinesCrashSink::deleteUnsentReports() { QFile::remove(_path); }
