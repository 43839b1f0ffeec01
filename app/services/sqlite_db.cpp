/*
 * Turns SQLite result codes into SqliteError exceptions and ties connections and statements to C++
 * object lifetimes. The usual path is open, prepare, bind, step, then the column readers, with
 * reset before the same statement is bound again. A statement keeps the raw connection pointer
 * beside its own, since error codes and messages are read from the connection. Transactions go
 * through the same connection and roll back unless the commit succeeded.
 */
#include "services/sqlite_db.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <utility>

namespace {

// Prefers the connection's own message, which can name the table or constraint, and falls back to
// the generic text for `rc` without a handle. The message describes the latest call on the
// connection, so read it before making another.
QString messageOf(sqlite3* db, int rc)
{
    if (db) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && *msg)
            return QString::fromUtf8(msg);
    }
    return QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

SqliteError::SqliteError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), _code(code)
{
}

// ---- statements ----

SqliteStatement::~SqliteStatement()
{
    if (_stmt)
        sqlite3_finalize(_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : _db(std::exchange(other._db, nullptr)), _stmt(std::exchange(other._stmt, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this test a self-move would finalize the statement and then keep the dead pointer.
    if (this != &other) {
        if (_stmt)
            sqlite3_finalize(_stmt);
        _db = std::exchange(other._db, nullptr);
        _stmt = std::exchange(other._stmt, nullptr);
    }
    return *this;
}

void SqliteStatement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw SqliteError(sqlite3_extended_errcode(_db), messageOf(_db, rc));
}

void SqliteStatement::bind(int index, const QString& value)
{
    if (value.isNull()) {
        bindNull(index);
        return;
    }
    // These bytes die on return, so SQLITE_TRANSIENT makes SQLite take its own copy.
    const QByteArray utf8 = value.toUtf8();
    check(sqlite3_bind_text(_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::bindStatic(int index, const QString& value)
{
    if (value.isNull()) {
        bindNull(index);
        return;
    }
    // constData() never reallocates (utf16() would, for some strings).
    check(sqlite3_bind_text16(_stmt, index, value.constData(), int(value.size() * sizeof(QChar)), SQLITE_STATIC));
}

// Encodes by hand into `scratch`, which can be reused from row to row. Parameters bound at the
// same time each need their own scratch: a second call would overwrite or move bytes the first
// still points to.
void SqliteStatement::bindStaticUtf8(int index, const QString& value, QByteArray& scratch)
{
    if (value.isNull()) {
        bindNull(index);
        return;
    }
    const qsizetype n = value.size();
    // A UTF-16 unit outside the surrogates takes at most three UTF-8 bytes, so the loop below
    // needs no bounds checks.
    if (scratch.size() < 3 * n)
        scratch.resize(3 * n + 16);
    unsigned char* out = reinterpret_cast<unsigned char*>(scratch.data());
    const char16_t* in = reinterpret_cast<const char16_t*>(value.constData());
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            out[w++] = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            // Two bytes, for example U+00E9: 0xC0 | 3 gives C3, 0x80 | 0x29 gives A9.
            out[w++] = static_cast<unsigned char>(0xC0 | (c >> 6));
            out[w++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000) {
            // Drops what was encoded so far and binds the whole text as UTF-16; `scratch` is then
            // not referenced.
            bindStatic(index, value);
            return;
        } else {
            // Three bytes, for example U+20AC: E2, 82, AC.
            out[w++] = static_cast<unsigned char>(0xE0 | (c >> 12));
            out[w++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[w++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    // Passes `w`, not the size of `scratch`, which may hold leftovers of a longer text.
    check(sqlite3_bind_text(_stmt, index, scratch.constData(), int(w), SQLITE_STATIC));
}

void SqliteStatement::bind(int index, qint64 value) { check(sqlite3_bind_int64(_stmt, index, value)); }

void SqliteStatement::bind(int index, double value) { check(sqlite3_bind_double(_stmt, index, value)); }

void SqliteStatement::bindNull(int index) { check(sqlite3_bind_null(_stmt, index)); }

void SqliteStatement::bind(int index, const QVariant& value)
{
    // A variant holding a null QString may pass this test; it still ends as NULL through the text
    // overload in the default branch.
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        bind(index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bind(index, value.toDouble());
        break;
    default:
        bind(index, value.toString());
        break;
    }
}

void SqliteStatement::bindAll(const QVariantList& values)
{
    // List index 0 goes to parameter 1. A list longer than the parameters throws; a shorter one
    // leaves the rest as they were bound before.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // A busy database also ends here; there is no retry.
    throw SqliteError(sqlite3_extended_errcode(_db), messageOf(_db, rc));
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

// The result is dropped because it only repeats the failure step() already threw. SQLite refuses
// new bindings on a stepped statement until this has run.
void SqliteStatement::reset() { sqlite3_reset(_stmt); }

void SqliteStatement::clearBindings() { sqlite3_clear_bindings(_stmt); }

int SqliteStatement::columnCount() const { return sqlite3_column_count(_stmt); }

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(_stmt, column));
}

int SqliteStatement::columnIndex(const QString& name) const
{
    const int n = columnCount();
    // Compares case-sensitively; with duplicate names the first column wins.
    for (int i = 0; i < n; ++i)
        if (columnName(i) == name)
            return i;
    return -1;
}

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }

QString SqliteStatement::text(int column) const
{
    // The type is read first, because sqlite3_column_text may convert the value and leave its type
    // undefined.
    if (sqlite3_column_type(_stmt, column) == SQLITE_NULL)
        return QString();
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    // Asked after the text call, so it counts UTF-8 bytes; text with embedded zero characters
    // keeps its full length.
    const int n = sqlite3_column_bytes(_stmt, column);
    if (!p)
        return QStringLiteral("");
    return QString::fromUtf8(p, n);
}

qint64 SqliteStatement::int64(int column) const { return sqlite3_column_int64(_stmt, column); }

double SqliteStatement::real(int column) const { return sqlite3_column_double(_stmt, column); }

// ---- connection ----

SqliteDb::~SqliteDb()
{
    // The v2 close lets statements outlive this object: SQLite frees the connection once the last
    // is finalized.
    if (_db)
        sqlite3_close_v2(_db);
}

SqliteDb::SqliteDb(SqliteDb&& other) noexcept : _db(std::exchange(other._db, nullptr)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept
{
    if (this != &other) {
        if (_db)
            sqlite3_close_v2(_db);
        _db = std::exchange(other._db, nullptr);
    }
    return *this;
}

SqliteDb SqliteDb::open(const QString& path)
{
    sqlite3* db = nullptr;
    // NOMUTEX drops the per-connection lock, so two threads must not use the connection at once.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // Built before closing, as the message lives in the handle. A failed open usually still
        // returns a handle that must be closed.
        const SqliteError error(db ? sqlite3_extended_errcode(db) : rc, messageOf(db, rc));
        if (db)
            sqlite3_close_v2(db);
        throw error;
    }
    // Makes later calls return detailed codes, such as 266 for a failed read, whose low byte is
    // the primary code 10.
    sqlite3_extended_result_codes(db, 1);
    return SqliteDb(db);
}

void SqliteDb::deleteDatabase(const QString& path)
{
    QString failed;
    // Goes on after a failure and reports only the first. A leftover journal or WAL could
    // otherwise be applied to a new database of the same name.
    for (const QString& file : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
                                path + QStringLiteral("-shm")}) {
        QFile f(file);
        // A dangling link still counts: remove the link itself.
        if (QFileInfo(file).isSymLink() || f.exists()) {
            if (!f.remove() && failed.isEmpty())
                failed = QStringLiteral("cannot delete ") + QFileInfo(file).fileName() + QStringLiteral(": ")
                         + f.errorString();
        }
    }
    if (!failed.isEmpty())
        throw std::runtime_error(failed.toStdString());
}

void SqliteDb::close()
{
    if (!_db)
        return;
    // Cleared first, so the object counts as closed even when this throws. Unlike the destructor's
    // call, sqlite3_close refuses while statements remain.
    sqlite3* db = std::exchange(_db, nullptr);
    const int rc = sqlite3_close(db);
    if (rc != SQLITE_OK) {
        const SqliteError error(rc, messageOf(db, rc));
        // Let SQLite finish closing once the last statement goes away.
        sqlite3_close_v2(db);
        throw error;
    }
}

void SqliteDb::exec(const QString& sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString message = err ? QString::fromUtf8(err) : messageOf(_db, rc);
        // SQLite allocated this text, so it is copied above and freed before the throw; freeing
        // null does nothing.
        sqlite3_free(err);
        throw SqliteError(sqlite3_extended_errcode(_db), message);
    }
}

SqliteStatement SqliteDb::prepare(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // Compiles only the first statement in the text; exec() runs several.
    const int rc = sqlite3_prepare_v2(_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw SqliteError(sqlite3_extended_errcode(_db), messageOf(_db, rc));
    return SqliteStatement(_db, stmt);
}

qint64 SqliteDb::queryInt(const QString& sql, const QVariantList& args, qint64 fallback)
{
    SqliteStatement st = prepare(sql);
    st.bindAll(args);
    if (!st.step() || st.isNull(0))
        return fallback;
    return st.int64(0);
}

int SqliteDb::userVersion() { return int(queryInt(QStringLiteral("PRAGMA user_version"))); }

void SqliteDb::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the value is our own integer.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Counts INSERT, UPDATE and DELETE; a SELECT leaves the earlier count standing.
int SqliteDb::changes() const { return sqlite3_changes(_db); }

QString SqliteDb::errorMessage() const { return _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString(); }

// ---- transactions ----

SqliteTransaction::SqliteTransaction(SqliteDb& db, bool immediate) : _db(db)
{
    // IMMEDIATE takes the write lock now, so a busy database fails here and not midway through the
    // work. BEGIN inside an open transaction throws, so these don't nest.
    _db.exec(immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    _open = true;
}

SqliteTransaction::~SqliteTransaction()
{
    if (_open && _db.isOpen()) {
        // Rolling back after a failed COMMIT or statement; nothing to report.
        sqlite3_exec(_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqliteTransaction::commit()
{
    // If COMMIT throws, `_open` stays true and the destructor rolls back.
    _db.exec(QStringLiteral("COMMIT"));
    _open = false;
}
