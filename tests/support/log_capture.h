#pragma once

// Every message the process logs while a LogCapture lives (the previous
// handler still writes them out): for tests that a flow logs something, or
// nothing of a kind.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace olvotest {

class LogCapture {
public:
    LogCapture()
    {
        _self = this;
        _previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        _self = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker l(&_mutex);
        return _lines;
    }
    // Lines holding `text`.
    int count(const QString& text) const
    {
        QMutexLocker l(&_mutex);
        int n = 0;
        for (const QString& line : _lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    bool contains(const QString& text) const { return count(text) > 0; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (LogCapture* self = _self) {
            {
                QMutexLocker l(&self->_mutex);
                self->_lines << text;
            }
            if (self->_previous)
                self->_previous(type, context, text);
        }
    }
    static inline LogCapture* _self = nullptr;
    QtMessageHandler _previous = nullptr;
    mutable QMutex _mutex;
    QStringList _lines;
};

} // namespace olvotest
