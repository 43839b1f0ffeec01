#pragma once

// A short memory of the streams that wedged the engine (15 minutes, 32 streams).

#include <QList>
#include <QPair>
#include <QString>

class WedgedStreamMemory {
public:
    static WedgedStreamMemory& instance();

    static QString signature(const QString& url);
    void remember(const QString& url);
    void forget(const QString& url);
    bool contains(const QString& url) const;
    int size() const { return int(_entries.size()); }
    void clear() { _entries.clear(); }

private:
    QList<QPair<QString, qint64>> _entries; // oldest first
};
