#include "utils/olvo_perf.h"

#include <QDebug>
#include <QMutex>

namespace {
QMutex g_sinkLock;
OlvoPerf::Sink& sink()
{
    static OlvoPerf::Sink s;
    return s;
}
} // namespace

OlvoPerfSpan::OlvoPerfSpan(QString name, QVariantMap fields) : _name(std::move(name)), _fields(std::move(fields))
{
    _timer.start();
}

OlvoPerfSpan::OlvoPerfSpan(OlvoPerfSpan&& other) noexcept
    : _name(std::move(other._name)), _fields(std::move(other._fields)), _timer(other._timer), _open(other._open)
{
    other._open = false;
}

OlvoPerfSpan::~OlvoPerfSpan() { end(); }

void OlvoPerfSpan::end(const QVariantMap& more)
{
    if (!_open)
        return;
    _open = false;
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        _fields.insert(it.key(), it.value());
    const qint64 ms = _timer.elapsed();
    OlvoPerf::Sink s;
    {
        QMutexLocker l(&g_sinkLock);
        s = sink();
    }
    if (s) {
        s(_name, ms, _fields);
        return;
    }
    // The log itself is asked for: page reads open a span each.
    static const bool logging = qEnvironmentVariableIsSet("OLVO_PERF_LOG");
    if (!logging)
        return;
    QStringList parts;
    for (auto it = _fields.cbegin(); it != _fields.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value().toString();
    qDebug().noquote() << "[Perf]" << _name << ms << "ms" << parts.join(QLatin1Char(' '));
}

OlvoPerfSpan OlvoPerf::begin(const QString& name, const QVariantMap& fields) { return OlvoPerfSpan(name, fields); }

void OlvoPerf::setSink(Sink s)
{
    QMutexLocker l(&g_sinkLock);
    sink() = std::move(s);
}
