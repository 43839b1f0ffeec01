#pragma once

// The user's engine preferences and the pins that tie single items to one
// engine: live (with the automatic pins of every item) and VOD. Values are
// held in memory for synchronous reads by the router, loaded once at start
// and written through to the preferences store; a failing store never
// reaches the caller.

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

class LiveEnginePrefs {
public:
    static QCoro::Task<void> load();
    static QCoro::Task<void> set(QString pref);
    static QCoro::Task<void> clearForceLists();
    static QCoro::Task<void> clearAutoPins();
    static void addSessionMpv(const QString& key);

    static QString current();
    static QStringList forceMpvIds();
    static QStringList forceMedia3Ids();
    static QStringList sessionMpvIds();
    static QSet<QString> effectiveForceMpvIds();
    static QSet<QString> forceMedia3Set();

    static QString autoPinKey(const QString& type, const QString& id, const QString& url);
    static QCoro::Task<void> addAutoMpv(QString type, QString id, QString url, int days);
    static bool isAutoMpv(const QString& type, const QString& id, const QString& url);
    // The automatic pins as (hash, expiry day), in stored order.
    static QList<QPair<QString, int>> autoPins();
    static QString pinScope();

    // Parses stored pin texts against `today` (dropping bad, expired and
    // duplicate pins, cutting far expiries, capping the count).
    static QList<QPair<QString, int>> parseAutoPins(const QStringList& stored, int today);

    // Back to the state before any load (tests).
    static void reset();
};

class VodEnginePrefs {
public:
    static QCoro::Task<void> load();
    static QCoro::Task<void> set(QString pref);
    static QString current();
    static QString titleKey(const QString& type, const QString& id);
    static QCoro::Task<void> addForceMpv(QString type, QString id);
    static bool isForcedMpv(const QString& type, const QString& id);
    static QCoro::Task<void> clearForceList();
    static QStringList forceMpvKeys();
    static void reset();
};

// Adds `key` to an insertion-ordered set kept at most `cap` long: the key
// moves to the end, and the oldest keys go when the set grows past the cap.
void addCapped(QStringList& set, const QString& key, int cap = 100);
