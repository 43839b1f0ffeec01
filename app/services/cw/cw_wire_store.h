#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// For each continue-watching entry (scope and identity key), the stream
// URLs its history travels under: at most 4 per entry and 200 entries, the
// last written entry last.
class CwWireMap {
public:
    static constexpr int kMaxUrls = 4;
    static constexpr int kMaxEntries = 200;
    static constexpr int kMaxUrlChars = 2048;

    bool put(const QString& scope, const QString& id, const QString& url);
    QStringList urlsFor(const QString& scope, const QString& id) const;
    bool removeKey(const QString& scope, const QString& id);
    bool move(const QString& scope, const QString& from, const QString& to);
    QStringList allUrls() const;
    bool isEmpty() const { return _entries.isEmpty(); }
    void clear() { _entries.clear(); }
    int size() const { return int(_entries.size()); }

    std::optional<QString> encode() const;
    static CwWireMap decode(const std::optional<QString>& text);

private:
    static QString keyOf(const QString& scope, const QString& id) { return scope + QChar(1) + id; }
    qsizetype indexOf(const QString& key) const;

    QList<std::pair<QString, QStringList>> _entries; // oldest write first
};
