#pragma once

// Timing spans of the performance log. `OlvoPerf::begin` starts a stopwatch
// and answers a span; ending it (explicitly or when it goes out of scope)
// hands name, elapsed time and fields to the log. A span never changes what
// the work it times does.
//
//   auto span = OlvoPerf::begin("db.page", {{"section", section}});
//   ... the work ...
//   span.end({{"count", rows.size()}});

#include <QElapsedTimer>
#include <QString>
#include <QVariantMap>

#include <functional>

class OlvoPerfSpan {
public:
    OlvoPerfSpan(QString name, QVariantMap fields);
    OlvoPerfSpan(OlvoPerfSpan&& other) noexcept;
    OlvoPerfSpan& operator=(OlvoPerfSpan&&) = delete;
    OlvoPerfSpan(const OlvoPerfSpan&) = delete;
    OlvoPerfSpan& operator=(const OlvoPerfSpan&) = delete;
    ~OlvoPerfSpan();

    // Ends the span with `more` fields; later calls do nothing.
    void end(const QVariantMap& more = {});
    qint64 elapsedMs() const { return _timer.elapsed(); }

private:
    QString _name;
    QVariantMap _fields;
    QElapsedTimer _timer;
    bool _open = true;
};

class OlvoPerf {
public:
    // One ended span: name, elapsed milliseconds and fields.
    using Sink = std::function<void(const QString& name, qint64 ms, const QVariantMap& fields)>;

    static OlvoPerfSpan begin(const QString& name, const QVariantMap& fields = {});
    // Where ended spans go (unless set, the debug log when OLVO_PERF_LOG is
    // set in the environment; empty restores that).
    static void setSink(Sink sink);
};
