/*
 * Writes the calls made on a CrashSink into a State that the test holds, so they can still be read
 * after the code under test has destroyed the sink.
 */
#pragma once

#include "services/crash/crash_sink.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// Keeps every call for the test to look at.
class RecordingCrashSink : public CrashSink {
public:
    struct State {
        int initialised = 0;
        bool collecting = false;
        int deletes = 0;
        QStringList errors;
        // Runs parallel to `errors`: entry i tells whether error i was fatal.
        QList<bool> fatal;
        QStringList logs;
        QList<QPair<QString, QVariant>> keys;
    };
    explicit RecordingCrashSink(State* state) : _s(state) {}
    void initialise() override { ++_s->initialised; }
    void setCollectionEnabled(bool enabled) override { _s->collecting = enabled; }
    void recordError(const QString& message, bool fatal) override
    {
        _s->errors << message;
        _s->fatal << fatal;
    }
    void log(const QString& text) override { _s->logs << text; }
    void setCustomKey(const QString& key, const QVariant& value) override { _s->keys.append({key, value}); }
    void deleteUnsentReports() override { ++_s->deletes; }

private:
    // Not owned; it must outlive the sink.
    State* _s;
};
