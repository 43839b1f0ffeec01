#pragma once

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The key-value preferences store: strings, integers, booleans and string
// lists under keys that are kept byte for byte (they hold "~", ":" and "/").
//
// Reads are served from memory. Every change is written as a complete new
// file that is renamed into place, so a crash between writes never leaves a
// half-written store; writes made in one turn of the event loop are
// coalesced into one file write, made on the preferences writer thread so
// the loop never waits for the disk (`flush` waits for it). The file is readable by the user alone
// because it holds provider credentials. A value stored with another type
// reads as none; a damaged file is set aside and the store starts empty.
class Prefs : public QObject {
    Q_OBJECT
public:
    // A store backed by `filePath` (loaded at once when it exists).
    explicit Prefs(QString filePath, QObject* parent = nullptr);
    ~Prefs() override;

    // The process-wide store. Its file is "prefs.json" in the application
    // data directory unless `setInstancePath` or `installInstance` ran first.
    static Prefs& instance();
    static void setInstancePath(const QString& filePath);
    // Installs a store for the process (tests); nullptr restores the default.
    static void installInstance(Prefs* prefs);

    QString filePath() const { return _path; }

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    // Convenience reads with a default.
    QString stringOr(const QString& key, const QString& fallback) const;
    qint64 intOr(const QString& key, qint64 fallback) const;
    bool boolOr(const QString& key, bool fallback) const;

    bool contains(const QString& key) const;
    QStringList keys() const;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    // An empty list removes the key.
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);
    void removeAll(const QStringList& keys);
    void clear();

    // Writes pending changes now and waits until they, and the writes
    // handed over before, are on disk. Returns false when the file could not
    // be written (the values stay in memory and the next change retries).
    bool flush();
    // Number of file writes so far (for benchmarks and tests).
    int writeCount() const { return _outcome->writes.load(); }
    // Bytes of the last file written.
    qint64 lastWriteBytes() const { return _outcome->bytes.load(); }
    // When false (the default is true) every change writes the file at once
    // instead of at the end of the event-loop turn.
    void setCoalesceWrites(bool on) { _coalesce = on; }

    // A change the user makes: `change` (calls of the setters) is applied
    // and written at once. When the file cannot be written, every key it set
    // goes back to what it held before (its listeners are told) and false
    // is returned, so nothing shows a change that the next start would not
    // have.
    bool applyAndWrite(const std::function<void()>& change);
    // True from a write of the file that failed until one succeeds.
    bool writesFailing() const { return _outcome->failing.load(); }

signals:
    void changed(const QString& key);
    // The file could not be written (true), or could be again (false). Sent
    // on the store's thread, once each time the state turns.
    void writesFailingChanged(bool failing);

private:
    void load();
    void put(const QString& key, const QJsonValue& value);
    void scheduleFlush();
    // Hands the pending changes to the writer thread; false when there
    // were none.
    bool handOver();

    // What the writer thread reports of this store's writes; shared with
    // the writes on their way, so it outlives the store if need be.
    struct Outcome {
        std::atomic<int> writes{0};
        std::atomic<qint64> bytes{0};
        std::atomic<bool> failing{false};
    };
    // Turns the failing state after a write (from any thread).
    void noteWrite(bool ok);
    // Temporaries of this file that an abrupt end left beside it.
    void removeLeftovers();

    QString _path;
    mutable QReadWriteLock _lock;
    QHash<QString, QJsonValue> _values;
    QHash<QString, QByteArray> _encoded; // each value as its member text, for writes
    bool _dirty = false;
    bool _flushScheduled = false;
    bool _coalesce = true;
    int _quitStep = 0;
    std::string _encodedPath; // the file name as the file system takes it
    std::uint64_t _handedOver = 0; // the last write handed to the writer (under _lock)
    std::shared_ptr<Outcome> _outcome = std::make_shared<Outcome>();
    // The values before an applyAndWrite change, by key (undefined: absent).
    QHash<QString, QJsonValue>* _undo = nullptr;
};
