#pragma once

// Every message the process logs while a LogCapture lives (the handler that
// was there before the first capture still writes them out): for tests that
// a flow logs something, or nothing of a kind. Messages come from any
// thread; several captures may live at once (each sees every message), and
// a message being handled while a capture ends finishes before the capture
// goes.

#include <QList>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace olvotest {

class LogCapture {
public:
    LogCapture()
    {
        QMutexLocker l(&shared().mutex);
        if (shared().captures.isEmpty())
            shared().previous = qInstallMessageHandler(&LogCapture::handle);
        shared().captures.append(this);
    }
    ~LogCapture()
    {
        QMutexLocker l(&shared().mutex);
        shared().captures.removeOne(this);
        if (shared().captures.isEmpty()) {
            qInstallMessageHandler(shared().previous);
            shared().previous = nullptr;
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker l(&shared().mutex);
        return _lines;
    }
    // Lines holding `text`.
    int count(const QString& text) const
    {
        QMutexLocker l(&shared().mutex);
        int n = 0;
        for (const QString& line : _lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    bool contains(const QString& text) const { return count(text) > 0; }

private:
    // What every capture shares, behind one lock: the live captures and the
    // handler to pass messages on to. Recursive, so a handler further down
    // that logs again on this thread does not hang.
    struct Shared {
        QRecursiveMutex mutex;
        QList<LogCapture*> captures;
        QtMessageHandler previous = nullptr;
    };
    static Shared& shared()
    {
        static Shared s;
        return s;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QMutexLocker l(&shared().mutex);
        for (LogCapture* c : std::as_const(shared().captures))
            c->_lines << text;
        if (shared().previous)
            shared().previous(type, context, text);
    }

    QStringList _lines;
};

} // namespace olvotest
