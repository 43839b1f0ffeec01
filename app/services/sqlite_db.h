#pragma once

// A thin RAII layer over the SQLite C API: one connection, prepared
// statements with bound values, steps, and transactions. Values always go
// in as bound parameters; statement text is never built from data.
//
// A connection and its statements belong to the thread that uses them; the
// catalogue keeps all of them on its database thread.

#include <QList>
#include <QString>
#include <QVariant>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// An error reported by SQLite: the (extended) result code and its text.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const QString& message);
    int code() const { return _code; }
    // The primary result code (SQLITE_FULL, SQLITE_CORRUPT, ...).
    int primaryCode() const { return _code & 0xff; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int _code;
};

// A prepared statement. Parameters are numbered from 1.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : _db(db), _stmt(stmt) {}
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;

    // A null string binds NULL; an empty one binds ''.
    void bind(int index, const QString& value);
    void bind(int index, qint64 value);
    void bind(int index, int value) { bind(index, qint64(value)); }
    void bind(int index, double value);
    void bindNull(int index);
    // Binds the text without copying it: `value` must stay alive and
    // unchanged until the statement is stepped or reset.
    void bindStatic(int index, const QString& value);
    // The same, handing SQLite UTF-8 it stores as it is (no conversion and
    // allocation of its own): the bytes are made in `scratch`, which must
    // stay alive and unchanged as `value` must. Texts with UTF-16 surrogates
    // go as UTF-16, so every text is stored exactly as bindStatic stores it.
    void bindStaticUtf8(int index, const QString& value, QByteArray& scratch);
    // Null/invalid variants bind NULL; integers, floating point and texts by type.
    void bind(int index, const QVariant& value);
    // Binds `values` to parameters 1..n.
    void bindAll(const QVariantList& values);

    // Runs one step: true when a row is ready, false when done. Throws
    // SqliteError on failure.
    bool step();
    // Runs the statement to its end, ignoring rows.
    void run();
    // Makes the statement ready to run again (bindings stay).
    void reset();
    void clearBindings();

    int columnCount() const;
    QString columnName(int column) const;
    // The index of the result column with that name, or -1.
    int columnIndex(const QString& name) const;
    bool isNull(int column) const;
    // NULL reads as a null string, '' as an empty one.
    QString text(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;

    sqlite3_stmt* handle() const { return _stmt; }

private:
    void check(int rc) const;

    sqlite3* _db = nullptr;
    sqlite3_stmt* _stmt = nullptr;
};

// One connection. Closing happens on destruction unless close() ran.
class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;

    // Opens (creating when missing) the file at `path`. Throws SqliteError.
    static SqliteDb open(const QString& path);
    // Deletes the database file and its "-journal", "-wal" and "-shm"
    // sidecars. Throws std::runtime_error when a file exists and cannot be
    // removed. Close every connection to the file first.
    static void deleteDatabase(const QString& path);

    bool isOpen() const { return _db != nullptr; }
    // Closes the connection; throws SqliteError when SQLite refuses (the
    // handle is released in any case).
    void close();

    // Runs one or more statements without parameters.
    void exec(const QString& sql);
    SqliteStatement prepare(const QString& sql);
    // Runs `sql` with `args` and returns the first column of the first row,
    // or `fallback` when there is no row or the value is NULL.
    qint64 queryInt(const QString& sql, const QVariantList& args = {}, qint64 fallback = 0);

    int userVersion();
    void setUserVersion(int version);
    // Rows changed by the last statement.
    int changes() const;
    QString errorMessage() const;

    sqlite3* handle() const { return _db; }

private:
    explicit SqliteDb(sqlite3* db) : _db(db) {}
    sqlite3* _db = nullptr;
};

// BEGIN on construction, ROLLBACK on destruction unless commit() ran.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db, bool immediate = true);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteDb& _db;
    bool _open = false;
};
