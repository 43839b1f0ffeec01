#pragma once

// The notices the app's notice host shows while a NoticeLog lives, as a
// person sees them: each message with the icon it came with (the host's
// default icon when the screen passed none).

#include "utils/app_snackbar.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace olvotest {

class NoticeLog {
public:
    struct Notice {
        QString message;
        QString icon;
    };

    NoticeLog()
    {
        AppSnackbar& host = AppSnackbar::instance();
        _link = QObject::connect(&host, &AppSnackbar::changed, &_context, [this, &host] {
            if (host.shown() && (_shown.isEmpty() || _seen != host.message() + QChar(0) + host.icon()))
                _shown.append({host.message(), host.icon()});
            _seen = host.shown() ? host.message() + QChar(0) + host.icon() : QString();
        });
    }
    ~NoticeLog()
    {
        QObject::disconnect(_link);
        AppSnackbar::instance().hideCurrent();
    }

    const QList<Notice>& shown() const { return _shown; }
    QStringList messages() const
    {
        QStringList out;
        for (const Notice& n : _shown)
            out << n.message;
        return out;
    }
    bool contains(const QString& message) const { return messages().contains(message); }
    // The icon of the last notice with `message` (empty when none showed).
    QString iconOf(const QString& message) const
    {
        for (auto it = _shown.crbegin(); it != _shown.crend(); ++it)
            if (it->message == message)
                return it->icon;
        return {};
    }

private:
    QObject _context;
    QMetaObject::Connection _link;
    QList<Notice> _shown;
    QString _seen;
};

} // namespace olvotest
