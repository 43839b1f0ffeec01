/*
 * Stores the catalogue's sections in one SQLite file and answers paged, filtered, searched and
 * counted reads from it. The public coroutines resolve the file path first, then queue a lambda on
 * a serial executor; the connection object does its SQL inside those jobs, so statements, caches
 * and file moves run one at a time in submission order. A write replaces a whole section in a
 * transaction and records a content hash, which lets an unchanged section be skipped later.
 * Category spellings and the rowids of deep pages are cached and dropped when rows are rewritten.
 * Moving or resetting the file closes the connection, and the next job that needs it opens it
 * again.
 */
#include "services/catalog_database.h"

#include "services/app_paths.h"
#include "services/sqlite_db.h"
#include "utils/clock.h"
#include "utils/serial_executor.h"

#include <QCoroFuture>
#include <QDebug>

#include "utils/olvo_perf.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QString kLive = QStringLiteral("live");
const QString kMovies = QStringLiteral("movies");
const QString kSeries = QStringLiteral("series");
const QString kRadios = QStringLiteral("radios");
const QString kUncategorized = QStringLiteral("Uncategorized");

// Every read that returns items selects these columns, in this order.
const QString kProjection = QStringLiteral(
    "substr(id,1,512) AS id, substr(name,1,2048) AS name, substr(stream_url,1,4096) AS stream_url, "
    "substr(logo_url,1,2048) AS logo_url, substr(group_title,1,1024) AS group_title, substr(type,1,32) AS type");

// The SQL function behind the hide-Arabic view.
const char* const kArabicFunction = "olvo_arabic_name";

// The same test picks the insert columns and the hashed fields, so a changed guide id counts as a
// change in live and radios and is ignored in movies and series.
bool withGuideIds(const QString& section) { return section == kLive || section == kRadios; }

// ---- the Arabic-name rule on UTF-8 text ----

char32_t decodeUtf8(const unsigned char* s, int n, int& i)
{
    // Decodes the code point at s[i] and moves i past it; the caller guarantees i < n. Bad input
    // gives U+FFFD and still advances i by at least one byte, so a loop over the text ends.
    // Example: D8 A7 gives 0x18, then (0x18 << 6) | 0x27 = U+0627.
    const unsigned char b = s[i];
    int len = 1;
    char32_t cp = 0xFFFD;
    if (b < 0x80) {
        cp = b;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text consumes the rest, so no byte beyond n is read.
    if (i + len > n) {
        i = n;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char c = s[i + k];
        if ((c & 0xC0) != 0x80) {
            // Stops at the byte that broke the sequence without consuming it, so that byte is
            // decoded as the start of the next character.
            i += k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

bool isArabicLetter(char32_t c)
{
    // The gaps leave out the tatweel U+0640, the full stop U+06D4 and the digits U+0660 to U+0669
    // and U+06F0 to U+06F9, so these do not count as letters.
    return (c >= 0x0600 && c <= 0x063F) || (c >= 0x0641 && c <= 0x064A) || (c >= 0x066E && c <= 0x06D3)
           || (c >= 0x06D5 && c <= 0x06EF) || (c >= 0x06FA && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F)
           || (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Bytes of multi-byte characters are 0x80 and above and pass through unchanged.
unsigned char asciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Only the text is folded, so `word` must already be in lower case.
bool startsWithLower(const unsigned char* s, int n, const char* word)
{
    const int len = int(std::strlen(word));
    if (n < len)
        return false;
    for (int k = 0; k < len; ++k)
        if (asciiLower(s[k]) != static_cast<unsigned char>(word[k]))
            return false;
    return true;
}

// Three tests in turn: two Arabic letters anywhere, a leading Latin tag that ends there, and a
// name that is nothing but the tag. A single Arabic letter does not decide by itself, and an empty
// name gives false.
bool arabicNameUtf8(const unsigned char* s, int n)
{
    int letters = 0;
    for (int i = 0; i < n;) {
        if (isArabicLetter(decodeUtf8(s, n, i)) && ++letters >= 2)
            return true;
    }
    // A language tag at the start: "ar", "arab" or "arabic" followed by
    // something that does not continue a word.
    int start = 0;
    // Steps over opening decoration, so "[AR] News" and "| AR: News" are both tested from the "A".
    while (start < n && (s[start] == ' ' || s[start] == '[' || s[start] == '(' || s[start] == '|'))
        ++start;
    for (const char* word : {"ar", "arab", "arabic"}) {
        const int len = int(std::strlen(word));
        // Strictly greater, because the character after the tag is read next; a name that ends
        // with the tag is left to the last loop.
        if (n - start > len && startsWithLower(s + start, n - start, word)) {
            int j = start + len;
            char32_t next = decodeUtf8(s, n, j);
            if (next >= 'A' && next <= 'Z')
                next += 32;
            // "AR: Sport" is a tag because ":" ends the word, while "Arte" and "Ar1" go on. Code
            // points from U+00C0 to U+FFFF also count as going on, which covers accented letters
            // and the U+FFFD of broken text.
            const bool continuesWord = (next >= 'a' && next <= 'z') || (next >= '0' && next <= '9')
                                       || next == '\'' || (next >= 0x00C0 && next <= 0xFFFF);
            if (!continuesWord)
                return true;
        }
    }
    // The whole name is the tag.
    int a = 0;
    // Trims spaces only: " Arabic " shrinks to six bytes and matches. "[AR]" needs no care here,
    // since its "]" already ended the tag in the loop above.
    int b = n;
    while (a < b && s[a] == ' ')
        ++a;
    while (b > a && s[b - 1] == ' ')
        --b;
    for (const char* word : {"ar", "arab", "arabic"}) {
        const int len = int(std::strlen(word));
        if (b - a == len && startsWithLower(s + a, len, word))
            return true;
    }
    return false;
}

void arabicNameSql(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A missing name counts as not Arabic. A NULL result would make "NOT olvo_arabic_name(name)"
    // NULL as well, and the row would vanish from the view.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // The text is fetched before the byte count, because the fetch may convert the value to UTF-8
    // and the count must be that of the converted text.
    const unsigned char* text = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    sqlite3_result_int(ctx, text && arabicNameUtf8(text, n) ? 1 : 0);
}

// ---- small helpers ----

QString clampText(const QString& value, int max)
{
    // Lengths are UTF-16 units. A null string stays null and so remains distinct from an empty
    // one; clampRequired() replaces it where the column needs a value.
    if (value.isNull() || value.size() <= max)
        return value;
    int cut = max;
    // Never leave half of a surrogate pair at the end.
    if (cut > 0 && value.at(cut - 1).isHighSurrogate() && value.at(cut).isLowSurrogate())
        --cut;
    return value.left(cut);
}

// An absent value becomes a null string, a present but null one becomes an empty string, so the
// two stay apart.
QString clampOptional(const std::optional<QString>& value, int max)
{
    return value ? clampText(value->isNull() ? QStringLiteral("") : *value, max) : QString();
}

// A required text column: an unset string is stored as ''.
QString clampRequired(const QString& value, int max)
{
    return value.isNull() ? QStringLiteral("") : clampText(value, max);
}

QString safeLogo(const std::optional<QString>& logo)
{
    // An address over the limit is dropped instead of cut, since a shortened URL would name
    // something else. Inline "data:" pictures are dropped whatever their size.
    if (!logo || logo->isNull() || logo->startsWith(QStringLiteral("data:")) || logo->size() > 2048)
        return QString();
    return *logo;
}

// One marker for each bound value: n = 3 gives "?,?,?".
QString placeholders(int n)
{
    QString s;
    s.reserve(n * 2);
    for (int i = 0; i < n; ++i) {
        if (i)
            s += QLatin1Char(',');
        s += QLatin1Char('?');
    }
    return s;
}

QString likeArgument(const QString& token)
{
    QString t = token;
    // The backslash goes first; done later, it would double the backslashes added for % and _.
    // Example: "50%_a" becomes "%50\%\_a%", which matches these characters literally under the
    // ESCAPE clause in buildViewWhere().
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Replaces `to` with `from` in one step (the POSIX rename).
void renameReplacing(const QString& from, const QString& to)
{
    // std::rename replaces an existing target, which QFile::rename() refuses to do. Both paths
    // must lie on the same file system, otherwise the call fails and this throws.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw std::runtime_error(std::string("rename failed: ") + std::strerror(errno));
}

bool isSeparatorName(const QString& name)
{
    // "#", "##" and "# Sports" are separators, "#1 Hits" is a channel. Only ASCII letters and
    // digits after the "#" make it a channel.
    if (!name.startsWith(QLatin1Char('#')))
        return false;
    if (name.size() == 1)
        return true;
    const QChar c = name.at(1);
    const bool alnum = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                       || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    return !alnum;
}

// Builds an item from the six projected columns starting at `base`, and the
// guide id from `tvgColumn` when it is not -1.
Channel rowToChannel(const SqliteStatement& st, int base, int tvgColumn = -1)
{
    // `base` lets callers put their own columns in front of the projection: 0 in page(), 1 after a
    // rowid or an ord, 2 in readSectionPage(). The offsets below follow the column order of
    // kProjection and must change together with it.
    Channel c;
    c.id = st.isNull(base) ? QStringLiteral("") : st.text(base);
    c.name = st.isNull(base + 1) ? QStringLiteral("") : st.text(base + 1);
    c.streamUrl = st.isNull(base + 2) ? QStringLiteral("") : st.text(base + 2);
    if (!st.isNull(base + 3)) {
        const QString logo = st.text(base + 3);
        // safeLogo() keeps such logos out on write; this covers rows that came into the file
        // another way.
        if (!logo.startsWith(QStringLiteral("data:")))
            c.logoUrl = logo;
    }
    c.groupTitle = st.text(base + 4);
    c.type = st.isNull(base + 5) ? kLive : st.text(base + 5);
    if (tvgColumn >= 0 && !st.isNull(tvgColumn))
        c.tvgId = st.text(tvgColumn);
    // The table has no column for this value, so it does not survive a round trip through the
    // store.
    c.catchupDays = 0;
    return c;
}

// 32-bit FNV-1a over UTF-16 code units, with "|" after every value.
struct FnvAccumulator {
    quint32 state = 2166136261u;
    void fold(const QString* value)
    {
        // An absent value adds the separator alone and so hashes like an empty one. The separator
        // tells "ab","c" from "a","bc".
        if (value) {
            // constData(), not utf16(): utf16() reallocates a null string in place.
            const QChar* p = value->constData();
            const qsizetype n = value->size();
            for (qsizetype i = 0; i < n; ++i)
                state = (state ^ quint32(p[i].unicode())) * 16777619u;
        }
        state = (state ^ 0x7Cu) * 16777619u;
    }
    void fold(const QString& value) { fold(&value); }
    void fold(const std::optional<QString>& value) { fold(value ? &*value : nullptr); }
    // The item count leads the hexadecimal state, so lists of different lengths differ whatever
    // the state is. An empty list gives "0:811c9dc5".
    QString digest(qsizetype count) const
    {
        return QString::number(count) + QLatin1Char(':') + QString::number(state, 16);
    }
};

// `rawRows` counts rows before separators are filtered out; readSection() needs that number to
// recognise the last page.
struct SectionPageResult {
    QList<Channel> rows;
    int rawRows = 0;
    // The section's row count, with the first page only.
    int sectionRows = 0;
};

} // namespace

// ---- category names ----

CategoryNames CategoryNames::fromStored(const QStringList& stored)
{
    // Groups the spellings found in the table by their trimmed form: "News" and "News " share the
    // key "News". Queries can then compare with the exact stored text and use the index, with no
    // trimming in SQL.
    CategoryNames names;
    for (const QString& s : stored)
        names._byTrimmed[s.trimmed()].append(s);
    return names;
}

QStringList CategoryNames::storedFor(const QString& name) const
{
    // Blank names and the literal "Uncategorized" form one category. Rows with a NULL category are
    // not in this list; buildViewWhere() adds them with its own condition.
    if (name == kUncategorized)
        return _byTrimmed.value(QStringLiteral("")) + _byTrimmed.value(kUncategorized);
    return _byTrimmed.value(name);
}

// ---- the connection on the database thread ----

class CatalogConnection {
public:
    // Empty until the job queued by _ready() fills it in; database() throws while it is empty.
    QString path;
    std::optional<SqliteDb> db;
    // Set by openAt() and reset on close, so it is meaningful only after database() has been
    // called in the same job.
    bool hasTvgId = false;
    QHash<QString, CategoryNames> categoryCache;
    // Atomic because setVacuumTimeoutMs() stores it straight from the calling thread, without a
    // job.
    std::atomic<int> vacuumTimeoutMs{20000};
    // The meta row of a catalogue write under way.
    static constexpr const char* kPendingKey = "sections_pending_v1";
    // Runs after each section of writeSections is stored (tests).
    std::function<void(const QString&)> sectionStoredHook;

    // The rowids of a view in store order, so that a page at a deep offset
    // reads its rows by rowid instead of stepping over every entry before
    // it. Valid while nothing wrote to the database: this connection's
    // change count and the file's data version (other connections) are
    // those it was read at.
    struct ViewRank {
        // Names the section, category and Arabic filter. The direction is not part of it, since
        // one ascending list serves both.
        QString key;
        qint64 changes = -1;
        qint64 dataVersion = -1;
        std::vector<qint64> rowids;
    };
    std::vector<ViewRank> rankCache; // the latest last
    // Pages at offset 600 or beyond go through the ranks; earlier ones use the index query in
    // page().
    static constexpr int kRankFrom = 600;
    static constexpr size_t kRanksKept = 3;

    // Opens on first use and again after closeHandle(), so callers need not know whether the file
    // was just moved or reset. The reference holds until the next closeHandle().
    SqliteDb& database()
    {
        if (db && db->isOpen())
            return *db;
        if (path.isEmpty())
            throw std::runtime_error("catalogue directory unknown");
        db.emplace(open());
        return *db;
    }

    // Up to three tries: as it stands, without side files, and with a new file. The last comes
    // only when the error text reads as corruption, because it starts from an empty catalogue; any
    // other second failure is rethrown and the file kept.
    SqliteDb open()
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        try {
            return openAt();
        } catch (const std::exception& first) {
            qDebug().noquote() << QStringLiteral("[CatalogDB] open failed (") + path + QStringLiteral("): ")
                                      + errorText(first) + QStringLiteral(" — retrying");
        }
        deleteSidecars();
        try {
            return openAt();
        } catch (const std::exception& second) {
            const QString text = errorText(second).toLower();
            const bool corrupt = text.contains(QStringLiteral("not a database")) || text.contains(QStringLiteral("malformed"))
                                 || text.contains(QStringLiteral("file is encrypted"))
                                 || text.contains(QStringLiteral("disk image is malformed"));
            if (!corrupt)
                throw;
            qDebug().noquote() << QStringLiteral("[CatalogDB] corrupt db, recreating: ") + errorText(second);
            // A failed delete is not reported here; the openAt() that follows meets whatever is
            // left and throws if it cannot use it.
            try {
                SqliteDb::deleteDatabase(path);
            } catch (...) {
            }
        }
        return openAt();
    }

    SqliteDb openAt()
    {
        // Reset first, so that a throw further down does not leave the flag of an earlier
        // connection standing.
        hasTvgId = false;
        SqliteDb conn = SqliteDb::open(path);
        // Configure: both settings are best effort.
        try {
            // With a rollback journal there is no -wal file holding committed pages, so moveOut()
            // and moveIn() can move the catalogue as a single file.
            conn.prepare(QStringLiteral("PRAGMA journal_mode=DELETE")).run();
        } catch (...) {
        }
        try {
            conn.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        } catch (...) {
        }
        // A page cache that holds a whole section rewrite, so the write does
        // not spill pages (and sync the journal) half-way. Memory, not format.
        try {
            // A negative size is in KiB: 16384 KiB are 16 MiB.
            conn.exec(QStringLiteral("PRAGMA cache_size=-16384"));
        } catch (...) {
        }
        const int version = conn.userVersion();
        // Version 0 is a file that was just created. The tables and the version number commit
        // together, so a creation that was interrupted leaves version 0 and is done again at the
        // next open.
        if (version == 0) {
            SqliteTransaction tx(conn);
            conn.exec(QStringLiteral(
                "CREATE TABLE channels (section TEXT NOT NULL, ord INTEGER NOT NULL, id TEXT, name TEXT, "
                "stream_url TEXT, logo_url TEXT, group_title TEXT, type TEXT);"
                "CREATE INDEX idx_channels_section_ord ON channels(section, ord);"
                "CREATE TABLE meta (k TEXT PRIMARY KEY, v TEXT);"
                "CREATE TABLE sync_state (section TEXT PRIMARY KEY, last_sync_ms INTEGER, content_hash TEXT, "
                "count INTEGER);"));
            conn.setUserVersion(1);
            tx.commit();
        } else if (version != 1) {
            conn.setUserVersion(1);
        }
        // (section, group_title, ord) serves every lookup by section and
        // category; an index on (section, group_title) alone only costs each
        // write, so databases that still have one lose it.
        try {
            conn.exec(QStringLiteral(
                "CREATE INDEX IF NOT EXISTS idx_channels_section_group_ord ON channels(section, group_title, ord);"
                "CREATE INDEX IF NOT EXISTS idx_channels_stream_url ON channels(stream_url);"
                "DROP INDEX IF EXISTS idx_channels_section_group;"));
        } catch (const std::exception& e) {
            // Missing indexes make the queries slower but not wrong, so the open goes on.
            qDebug().noquote() << QStringLiteral("[CatalogDB] index ensure failed: ") + errorText(e);
        }
        // Runs after the tables exist, since the first-time schema above has no tvg_id column and
        // gets it here like an older file does.
        hasTvgId = CatalogDatabase::ensureTvgIdColumn(conn);
        // SQL functions belong to a connection, so each open registers it again. Without it the
        // queries that hide Arabic names could not be prepared, hence the throw.
        const int rc = sqlite3_create_function_v2(conn.handle(), kArabicFunction, 1,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                                  arabicNameSql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw SqliteError(rc, conn.errorMessage());
        return conn;
    }

    void deleteSidecars()
    {
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            const QString file = path + QLatin1String(suffix);
            // QFile::exists() follows links and is false for a dangling one, so links are tested
            // separately.
            if (QFileInfo(file).isSymLink() || QFile::exists(file))
                QFile::remove(file);
        }
    }

    void closeHandle(const QString& failurePrefix)
    {
        // The caches describe the file being closed, and moveIn() may put another in its place.
        // The ranks must go for a second reason: a new connection counts its changes from zero
        // again and could match an old entry by chance.
        categoryCache.clear();
        rankCache.clear();
        hasTvgId = false;
        if (!db)
            return;
        // The handle leaves `db` before it is closed. If close() throws, `db` is already empty and
        // the next database() call opens a new connection. The reset is needed because a
        // moved-from optional still holds a value.
        std::optional<SqliteDb> taken = std::move(db);
        db.reset();
        try {
            taken->close();
        } catch (const std::exception& e) {
            qDebug().noquote() << failurePrefix + errorText(e);
        }
    }

    // Reads the distinct spellings of a section once and keeps them until the section is
    // rewritten. The reference points into categoryCache, so it must not be held across a change
    // to the cache. NULL categories are left out.
    const CategoryNames& categoryNames(const QString& section)
    {
        auto it = categoryCache.constFind(section);
        if (it != categoryCache.constEnd())
            return *it;
        SqliteStatement st = database().prepare(
            QStringLiteral("SELECT DISTINCT group_title FROM channels WHERE section = ? AND group_title IS NOT NULL"));
        st.bind(1, section);
        QStringList stored;
        while (st.step())
            stored.append(st.text(0));
        return *categoryCache.insert(section, CategoryNames::fromStored(stored));
    }

    // ---- writes ----

    void commitSection(const QString& section, const QList<Channel>& items, const QString& hash)
    {
        // Replaces the section's rows and its sync_state row in one transaction, so the stored
        // hash and the rows it describes change together. Opening comes first, because it is what
        // sets hasTvgId.
        SqliteDb& conn = database();
        const qint64 now = Clock::instance().nowMs();
        const bool tvg = hasTvgId && withGuideIds(section);
        // Dropped before the write as well as after it, so a write that throws leaves no cached
        // entries behind either.
        categoryCache.remove(section);
        rankCache.clear();
        try {
            SqliteTransaction tx(conn);
            SqliteStatement del = conn.prepare(QStringLiteral("DELETE FROM channels WHERE section = ?"));
            del.bind(1, section);
            del.run();
            SqliteStatement ins = conn.prepare(
                tvg ? QStringLiteral("INSERT INTO channels (section, ord, id, name, stream_url, logo_url, group_title, "
                                     "type, tvg_id) VALUES (?,?,?,?,?,?,?,?,?)")
                    : QStringLiteral("INSERT INTO channels (section, ord, id, name, stream_url, logo_url, group_title, "
                                     "type) VALUES (?,?,?,?,?,?,?,?)"));
            // One text buffer for each bound parameter, indexed by parameter number minus one and
            // declared outside the loop so that it outlives each run. Slot 1 stays empty because
            // `ord` is bound as a number.
            QByteArray scratch[9];
            for (int i = 0; i < items.size(); ++i) {
                // The position in the list becomes `ord`, counted from 0. Views sort by it and
                // position() counts it, so the order of `items` is the order shown.
                const ChannelRow row = CatalogDatabase::channelRow(section, i, items.at(i), tvg);
                ins.bindStaticUtf8(1, row.section, scratch[0]);
                ins.bind(2, row.ord);
                ins.bindStaticUtf8(3, row.id, scratch[2]);
                ins.bindStaticUtf8(4, row.name, scratch[3]);
                ins.bindStaticUtf8(5, row.streamUrl, scratch[4]);
                ins.bindStaticUtf8(6, row.logoUrl, scratch[5]);
                ins.bindStaticUtf8(7, row.groupTitle, scratch[6]);
                ins.bindStaticUtf8(8, row.type, scratch[7]);
                if (tvg)
                    ins.bindStaticUtf8(9, row.tvgId, scratch[8]);
                ins.run();
                ins.reset();
            }
            // The count stored here is later compared with the real row count in
            // replaceIfChanged().
            SqliteStatement sync = conn.prepare(QStringLiteral(
                "INSERT OR REPLACE INTO sync_state (section, last_sync_ms, content_hash, count) VALUES (?,?,?,?)"));
            sync.bind(1, section);
            sync.bind(2, now);
            sync.bind(3, hash);
            sync.bind(4, qint64(items.size()));
            sync.run();
            tx.commit();
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("[CatalogDB] write failed (") + section + QStringLiteral("): ")
                                        + errorText(e);
            // Rethrown after logging, so the waiting coroutine learns that the section was not
            // stored.
            throw;
        }
        categoryCache.remove(section);
        rankCache.clear();
    }

    std::optional<CatalogSyncState> syncState(const QString& section)
    {
        SqliteStatement st = database().prepare(QStringLiteral(
            "SELECT last_sync_ms, content_hash, count FROM sync_state WHERE section = ? LIMIT 1"));
        st.bind(1, section);
        // No row means the section was not stored since the last clear; a section stored empty has
        // a row with count 0.
        if (!st.step())
            return std::nullopt;
        CatalogSyncState s;
        s.lastSyncMs = st.int64(0);
        s.contentHash = st.text(1);
        s.count = int(st.int64(2));
        return s;
    }

    int count(const QString& section)
    {
        return int(database().queryInt(QStringLiteral("SELECT COUNT(*) AS c FROM channels WHERE section = ?"),
                                       {section}, 0));
    }

    bool replaceIfChanged(const QString& section, const QList<Channel>& items)
    {
        database();
        const std::optional<CatalogSyncState> state = syncState(section);
        const int rows = count(section);
        // Taken over the items as given, not as clamped for the table. The stored hash was made
        // the same way, so an overlong name does not look like a change on every load.
        const QString hash = CatalogDatabase::sectionHashSliced(items, withGuideIds(section));
        // The hash, the recorded count and the rows actually present must all agree. With an equal
        // hash for 500 items but 480 rows in the table, the section is written again.
        if (state && state->contentHash == hash && state->count == items.size() && rows == items.size()) {
            SqliteStatement st =
                database().prepare(QStringLiteral("UPDATE sync_state SET last_sync_ms = ? WHERE section = ?"));
            // The rows stay as they are, but the sync time moves on, so the section counts as
            // freshly checked.
            st.bind(1, Clock::instance().nowMs());
            st.bind(2, section);
            st.run();
            return false;
        }
        commitSection(section, items, hash);
        return true;
    }

    // Several sections of one catalogue, each in its own transaction. While
    // they are written a meta row names them, and it goes only once the last
    // one (and the metadata, when given) is stored: a file left with the row
    // by an abrupt end holds part of a catalogue.
    bool writeSections(const QList<std::pair<QString, QList<Channel>>>& sections, bool onlyChanged,
                       const std::optional<QString>& metadata)
    {
        QJsonArray names;
        for (const auto& s : sections)
            names.append(s.first);
        // Written in its own statement before the first section, so it is already on file if the
        // process ends during any of them.
        setMeta(QString::fromLatin1(kPendingKey), QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)));
        bool wrote = false;
        for (const auto& [section, items] : sections) {
            if (onlyChanged) {
                // The call must stand to the left of ||. On the right it would be skipped once
                // `wrote` is true, and the sections after the first changed one would not be
                // stored.
                wrote = replaceIfChanged(section, items) || wrote;
            } else {
                commitSection(section, items, CatalogDatabase::sectionHashSliced(items, withGuideIds(section)));
                wrote = true;
            }
            if (sectionStoredHook)
                sectionStoredHook(section);
        }
        // Stored before the pending row goes, so a file without that row also has its metadata.
        if (metadata)
            setMeta(QStringLiteral("metadata"), *metadata);
        SqliteStatement st = database().prepare(QStringLiteral("DELETE FROM meta WHERE k = ?"));
        st.bind(1, QString::fromLatin1(kPendingKey));
        st.run();
        return wrote;
    }

    // No write of several sections under way; and, for a file written before
    // such writes said so, no live section without its radios (every load
    // stores both, the radios also when there are none).
    bool writtenWhole()
    {
        // An empty file counts as whole: no pending row and no live section. Live without radios
        // gives 0, live with radios gives 1 as long as nothing is pending.
        return database().queryInt(
                   QStringLiteral("SELECT NOT EXISTS(SELECT 1 FROM meta WHERE k = ?) AND (NOT EXISTS(SELECT 1 FROM "
                                  "sync_state WHERE section = 'live') OR EXISTS(SELECT 1 FROM sync_state WHERE "
                                  "section = 'radios')) AS whole"),
                   {QString::fromLatin1(kPendingKey)}, 0)
               != 0;
    }

    void setMeta(const QString& key, const QString& value)
    {
        SqliteStatement st = database().prepare(QStringLiteral("INSERT OR REPLACE INTO meta (k, v) VALUES (?, ?)"));
        st.bind(1, key);
        // An unset value is stored as '', so a key that was written can still be told from a
        // missing one.
        st.bind(2, value.isNull() ? QStringLiteral("") : value);
        st.run();
    }

    void clearRows()
    {
        SqliteDb& conn = database();
        categoryCache.clear();
        rankCache.clear();
        SqliteTransaction tx(conn);
        // The pending row goes together with the rest of meta, so a cleared file reads as whole in
        // writtenWhole().
        conn.exec(QStringLiteral("DELETE FROM channels; DELETE FROM sync_state; DELETE FROM meta;"));
        tx.commit();
    }

    void vacuum()
    {
        // Must run outside a transaction, since SQLite refuses VACUUM inside one; clearAll() calls
        // it after clearRows() has committed.
        SqliteDb& conn = database();
        // VACUUM may number the rows again.
        rankCache.clear();
        struct Deadline {
            QElapsedTimer timer;
            qint64 ms;
        } deadline{QElapsedTimer(), vacuumTimeoutMs.load()};
        deadline.timer.start();
        // SQLite calls the handler about every 16 virtual machine steps, and a non-zero answer
        // interrupts the running statement. That is how the time limit ends a long VACUUM, which
        // then fails with SQLITE_INTERRUPT.
        sqlite3_progress_handler(
            conn.handle(), 16,
            [](void* p) -> int {
                auto* d = static_cast<Deadline*>(p);
                return d->timer.elapsed() >= d->ms ? 1 : 0;
            },
            &deadline);
        // A failure is logged and dropped: the rows are already deleted, and VACUUM only gives the
        // free pages back.
        try {
            conn.exec(QStringLiteral("VACUUM"));
        } catch (const std::exception& e) {
            const QString why = (dynamic_cast<const SqliteError*>(&e)
                                 && static_cast<const SqliteError&>(e).primaryCode() == SQLITE_INTERRUPT)
                                    ? QStringLiteral("no answer within %1 ms").arg(deadline.ms)
                                    : errorText(e);
            qDebug().noquote() << QStringLiteral("[CatalogDB] VACUUM skipped: ") + why;
        }
        // The handler holds the address of the local `deadline`, so it must be removed before this
        // method returns.
        sqlite3_progress_handler(conn.handle(), 0, nullptr, nullptr);
    }

    // ---- reads ----

    // Shared, so that the caller can move the rows out without copying them.
    std::shared_ptr<SectionPageResult> readSectionPage(const QString& section, int offset)
    {
        SqliteDb& conn = database();
        // With the guide id selected it is column 8: section is 0, ord is 1 and the projection
        // takes 2 to 7.
        const bool tvg = hasTvgId;
        SqliteStatement st = conn.prepare(QStringLiteral("SELECT section, ord, ") + kProjection
                                          + (tvg ? QStringLiteral(", substr(tvg_id,1,256) AS tvg_id") : QString())
                                          + QStringLiteral(" FROM channels WHERE section = ? ORDER BY ord ASC LIMIT ? OFFSET ?"));
        st.bind(1, section);
        st.bind(2, CatalogDatabase::kPageRows);
        st.bind(3, offset);
        auto result = std::make_shared<SectionPageResult>();
        SectionPageResult& page = *result;
        // Counted once per section read. The number includes separators, so it is an upper bound
        // for the rows the caller will keep.
        if (offset == 0)
            page.sectionRows = count(section);
        page.rows.reserve(CatalogDatabase::kPageRows);
        const bool live = section == kLive;
        while (st.step()) {
            // Counted before the filter: a full page that contains separators must still look full
            // to readSection().
            ++page.rawRows;
            Channel c = rowToChannel(st, 2, tvg ? 8 : -1);
            // Only live drops separators; in other sections a name such as "# Title" is kept.
            if (live && isSeparatorName(c.name))
                continue;
            page.rows.append(std::move(c));
        }
        return result;
    }

    // The ranks of a view, read again when anything was written since.
    const ViewRank& rankOf(const QString& section, const std::optional<QString>& category, bool hideArabic,
                           const SqlQuery& view)
    {
        SqliteDb& conn = database();
        // The zero characters keep the parts apart, and the "c" prefix tells a category named "-"
        // ("c-") from no category at all ("-").
        const QString key = section + QChar(0) + (category ? QStringLiteral("c") + *category : QStringLiteral("-"))
                            + QChar(0) + (hideArabic ? QLatin1Char('h') : QLatin1Char('a'));
        // Two numbers are needed: the change count covers writes made through this connection,
        // while data_version moves only when another connection commits.
        const qint64 changes = sqlite3_total_changes64(conn.handle());
        const qint64 version = conn.queryInt(QStringLiteral("PRAGMA data_version"), {}, -1);
        for (auto it = rankCache.begin(); it != rankCache.end(); ++it) {
            if (it->key != key)
                continue;
            if (it->changes == changes && it->dataVersion == version) {
                // Most recently used last.
                std::rotate(it, it + 1, rankCache.end());
                return rankCache.back();
            }
            rankCache.erase(it);
            break;
        }
        // Stored in ascending order whatever direction was asked for; rankedPage() reads the list
        // from its end for a descending page.
        ViewRank rank;
        rank.key = key;
        rank.changes = changes;
        rank.dataVersion = version;
        SqliteStatement st =
            conn.prepare(QStringLiteral("SELECT rowid FROM channels WHERE ") + view.sql + QStringLiteral(" ORDER BY ord ASC"));
        st.bindAll(view.args);
        while (st.step())
            rank.rowids.push_back(st.int64(0));
        // Hits move to the back, so the front is the view used longest ago and is the one dropped.
        if (rankCache.size() >= kRanksKept)
            rankCache.erase(rankCache.begin());
        rankCache.push_back(std::move(rank));
        // Points into the vector, so the reference ends with the next change to rankCache.
        return rankCache.back();
    }

    // A page of a view at a deep offset: a slice of its ranks, read by rowid.
    QList<Channel> rankedPage(const ViewRank& rank, bool descending, int limit, int offset)
    {
        const qint64 n = qint64(rank.rowids.size());
        QList<qint64> ids;
        // With 1000 rowids, offset 700 and limit 50, an ascending page takes indexes 700 to 749
        // and a descending one 299 down to 250. An offset past the end gives no ids. The sum is
        // 64-bit, so a large limit cannot overflow it.
        for (qint64 k = offset; k < std::min<qint64>(n, qint64(offset) + limit); ++k)
            ids.append(rank.rowids[size_t(descending ? n - 1 - k : k)]);
        QList<Channel> out;
        if (ids.isEmpty())
            return out;
        SqliteDb& conn = database();
        // An IN query returns rows in an order of its own, so they are collected by rowid and put
        // back into page order below.
        QHash<qint64, Channel> byRowid;
        // Split into chunks to keep the number of bound values in a statement bounded.
        for (qsizetype from = 0; from < ids.size(); from += CatalogDatabase::kUrlChunk) {
            const qsizetype count = std::min<qsizetype>(CatalogDatabase::kUrlChunk, ids.size() - from);
            SqliteStatement st = conn.prepare(QStringLiteral("SELECT rowid, ") + kProjection
                                              + QStringLiteral(" FROM channels WHERE rowid IN (")
                                              + placeholders(int(count)) + QStringLiteral(")"));
            for (qsizetype i = 0; i < count; ++i)
                st.bind(int(i) + 1, ids.at(from + i));
            while (st.step())
                byRowid.insert(st.int64(0), rowToChannel(st, 1));
        }
        out.reserve(ids.size());
        for (qint64 id : std::as_const(ids)) {
            auto it = byRowid.constFind(id);
            if (it != byRowid.constEnd())
                out.append(*it);
        }
        return out;
    }

    QList<Channel> page(const QString& section, const std::optional<QString>& category, bool descending,
                        bool hideArabic, int limit, int offset)
    {
        SqliteDb& conn = database();
        // The view's conditions are built once and serve both paths, so a page holds the same rows
        // whichever of them reads it.
        const SqlQuery view = CatalogDatabase::buildViewWhere(section, hideArabic, categoryNames(section), category);
        // The limit must be positive here: SQLite takes a negative LIMIT as no limit, which a
        // slice of ranks would not reproduce, so such calls stay with the SQL below.
        if (offset >= kRankFrom && limit > 0)
            return rankedPage(rankOf(section, category, hideArabic, view), descending, limit, offset);
        // The window is found on the index alone, then only its rows are read:
        // deep offsets skip index entries instead of table rows.
        const QString order = QStringLiteral(" ORDER BY ord ") + (descending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
        // The order appears twice: inside, it decides which rows fall into the window; outside, it
        // sorts the result, because IN does not keep the order of its subquery.
        SqliteStatement st = conn.prepare(QStringLiteral("SELECT ") + kProjection
                                          + QStringLiteral(" FROM channels WHERE rowid IN (SELECT rowid FROM channels WHERE ")
                                          + view.sql + order + QStringLiteral(" LIMIT ? OFFSET ?)") + order);
        st.bindAll(view.args);
        // The view's own arguments take the first places, so limit and offset follow at size + 1
        // and size + 2, as their markers do in the text.
        st.bind(int(view.args.size()) + 1, limit);
        st.bind(int(view.args.size()) + 2, offset);
        QList<Channel> out;
        while (st.step())
            out.append(rowToChannel(st, 0));
        return out;
    }

    int viewCount(const QString& section, const std::optional<QString>& category, bool hideArabic)
    {
        SqliteDb& conn = database();
        // Uses the same conditions as page(), so the count equals the number of rows that paging
        // can reach.
        const SqlQuery view = CatalogDatabase::buildViewWhere(section, hideArabic, categoryNames(section), category);
        return int(conn.queryInt(QStringLiteral("SELECT COUNT(*) AS c FROM channels WHERE ") + view.sql, view.args, 0));
    }

    int position(const QString& section, const std::optional<QString>& category, int ord, bool hideArabic)
    {
        SqliteDb& conn = database();
        // The number of rows of the view with a smaller `ord` is the zero-based index of that row
        // in ascending order. -1 stands for no answer, so 0 remains a valid first place.
        const SqlQuery q = CatalogDatabase::buildPositionSql(section, category, ord, hideArabic, categoryNames(section));
        SqliteStatement st = conn.prepare(q.sql);
        st.bindAll(q.args);
        if (!st.step() || st.isNull(0))
            return -1;
        return int(st.int64(0));
    }

    CatalogSearchPage search(const QString& section, const QStringList& tokens, const QStringList& exclude,
                             bool hideArabic, int limit, int offset)
    {
        SqliteDb& conn = database();
        // The statement asks for one row more than `limit`; see buildSearchPageSql().
        const SqlQuery q = CatalogDatabase::buildSearchPageSql(section, tokens, exclude, hideArabic, limit, offset,
                                                               categoryNames(section));
        SqliteStatement st = conn.prepare(q.sql);
        st.bindAll(q.args);
        CatalogSearchPage result;
        int seen = 0;
        while (st.step()) {
            // The extra row only proves that another page exists and is not returned. For limit 20
            // the query yields up to 21 rows, and the 21st sets hasMore.
            if (++seen > limit) {
                result.hasMore = true;
                break;
            }
            CatalogSearchRow row;
            row.ord = st.isNull(0) ? 0 : int(st.int64(0));
            row.channel = rowToChannel(st, 1);
            // The same naming rule as in categories(), so a search hit shows a category name that
            // the category list also has.
            const QString trimmed = row.channel.groupTitle.trimmed();
            row.categoryName = trimmed.isEmpty() ? kUncategorized : trimmed;
            result.rows.append(std::move(row));
        }
        return result;
    }

    QList<CatalogCategory> categories(const QString& section, bool hideArabic)
    {
        SqliteDb& conn = database();
        // Grouped by the stored text and sorted by first appearance, so categories come in
        // playlist order, not by name. With hidden Arabic names, a category left without rows does
        // not appear.
        SqliteStatement st = conn.prepare(
            QStringLiteral("SELECT group_title, MIN(ord) AS first_ord, COUNT(*) AS cnt FROM channels WHERE section = ?")
            + (hideArabic ? QStringLiteral(" AND NOT %1(name)").arg(QLatin1String(kArabicFunction)) : QString())
            + QStringLiteral(" GROUP BY group_title ORDER BY first_ord ASC"));
        st.bind(1, section);
        QList<CatalogCategory> out;
        QHash<QString, int> at;
        while (st.step()) {
            QString name = st.text(0).trimmed();
            if (name.isEmpty())
                name = kUncategorized;
            const int cnt = int(st.int64(2));
            // Spellings that trim to the same name become one entry at the place of the first.
            // "News" with 10 rows and "News " with 3 give one "News" with 13.
            auto it = at.constFind(name);
            if (it != at.constEnd()) {
                out[*it].count += cnt;
            } else {
                at.insert(name, int(out.size()));
                out.append(CatalogCategory{cnt, name});
            }
        }
        return out;
    }

    QList<Channel> byStreamUrls(const QStringList& urls)
    {
        SqliteDb& conn = database();
        QHash<QString, Channel> found;
        for (qsizetype from = 0; from < urls.size(); from += CatalogDatabase::kUrlChunk) {
            const QStringList chunk = urls.mid(from, CatalogDatabase::kUrlChunk);
            SqliteStatement st = conn.prepare(QStringLiteral("SELECT ") + kProjection
                                              + QStringLiteral(" FROM channels WHERE stream_url IN (")
                                              + placeholders(int(chunk.size())) + QStringLiteral(")"));
            for (int i = 0; i < chunk.size(); ++i)
                st.bind(i + 1, chunk.at(i));
            while (st.step()) {
                Channel c = rowToChannel(st, 0);
                // One channel is kept for each address, even when several rows or sections share
                // it.
                if (!found.contains(c.streamUrl))
                    found.insert(c.streamUrl, std::move(c));
            }
        }
        QList<Channel> out;
        // The answer follows the order of `urls`. Unknown addresses are left out without a gap,
        // and an address given twice appears twice.
        for (const QString& url : urls) {
            auto it = found.constFind(url);
            if (it != found.constEnd())
                out.append(*it);
        }
        return out;
    }

    // ---- the file ----

    bool moveOut(const QString& destination, const CatalogDatabase::CancelCheck& isCancelled)
    {
        if (isCancelled && isCancelled())
            return false;
        // Closed before the rename, since an open handle would keep working on the file under its
        // new name.
        closeHandle(QStringLiteral("[CatalogDB] close failed: "));
        deleteSidecars();
        // Closing and removing side files does no harm when there is nothing to move; the caller
        // just gets false.
        if (!QFile::exists(path))
            return false;
        // A caller that gave up meanwhile gets nothing moved.
        if (isCancelled && isCancelled())
            return false;
        // Afterwards no file is left at `path`, so the next job that needs the database creates an
        // empty one.
        renameReplacing(path, destination);
        return true;
    }

    bool moveIn(const QString& source, const CatalogDatabase::CancelCheck& isCancelled)
    {
        if (isCancelled && isCancelled())
            return false;
        // Tested before the close, so a missing source leaves the current catalogue and its
        // connection untouched.
        if (!QFile::exists(source))
            return false;
        closeHandle(QStringLiteral("[CatalogDB] close failed: "));
        // A journal left by the old file would be taken by SQLite as belonging to the one moved
        // in, and its pages rolled back into it.
        deleteSidecars();
        if (isCancelled && isCancelled())
            return false;
        // The rename replaces catalog.db in one step.
        renameReplacing(source, path);
        return true;
    }

    void hardReset()
    {
        closeHandle(QStringLiteral("[CatalogDB] close during reset failed: "));
        try {
            SqliteDb::deleteDatabase(path);
        } catch (const std::exception& e) {
            // Not fatal yet, because the file is removed directly below if it is still there.
            qDebug().noquote() << QStringLiteral("[CatalogDB] deleteDatabase failed: ") + errorText(e);
        }
        deleteSidecars();
        // Success is judged by the file being gone. Only a file that resists this second removal
        // makes the reset fail.
        if (QFile::exists(path)) {
            QFile f(path);
            if (!f.remove())
                throw std::runtime_error(("cannot delete catalog.db: " + f.errorString()).toStdString());
        }
    }
};

// ---- the facade ----

namespace {
std::atomic<CatalogDatabase*> g_installed{nullptr};
// Read when the shared database is first created; a provider set after that does not affect it.
CatalogDatabase::DirectoryProvider g_instanceProvider;

QCoro::Task<QString> defaultDirectory() { co_return AppPaths::instance().noBackupDir(); }
} // namespace

CatalogDatabase::CatalogDatabase(QString directory)
    : CatalogDatabase(DirectoryProvider([directory]() -> QCoro::Task<QString> { co_return directory; }))
{
}

CatalogDatabase::CatalogDatabase(DirectoryProvider provider)
    : _core(std::make_unique<CatalogConnection>()),
      _executor(std::make_unique<SerialExecutor>(QStringLiteral("catalog-db"))),
      _provider(std::move(provider))
{
}

CatalogDatabase::~CatalogDatabase()
{
    // Runs what is still queued, then the connection closes with _core.
    _executor.reset();
}

CatalogDatabase& CatalogDatabase::instance()
{
    if (CatalogDatabase* db = g_installed.load())
        return *db;
    // Created on first use and not deleted, so it stays usable while other static objects are torn
    // down at exit.
    static CatalogDatabase* shared = new CatalogDatabase(g_instanceProvider ? g_instanceProvider : DirectoryProvider(defaultDirectory));
    return *shared;
}

void CatalogDatabase::setInstanceDirectoryProvider(DirectoryProvider provider) { g_instanceProvider = std::move(provider); }

void CatalogDatabase::installInstance(CatalogDatabase* db) { g_installed.store(db); }

QCoro::Task<> CatalogDatabase::_ready()
{
    if (_pathReady)
        co_return;
    // Asked on the caller's side, not in a job, since the provider may itself suspend.
    const QString dir = co_await _provider();
    // Checked again because several callers can wait for the provider at once; the first to resume
    // sets the path and the others must not queue it a second time.
    if (_pathReady)
        co_return;
    _pathReady = true;
    _path = QDir(dir).filePath(fileName());
    CatalogConnection* core = _core.get();
    const QString path = _path;
    // Jobs run in order, so every later job sees the path.
    _executor->submit([core, path] { core->path = path; });
}

// Queues `job` for the database thread and returns its result as a future. The callable is moved
// or copied into the queue, so it must own what it uses: callers capture by value. The raw `core`
// pointer stays valid because the destructor ends the executor before _core goes.
template <typename F>
auto CatalogDatabase::_submit(F&& job) -> QFuture<std::invoke_result_t<std::decay_t<F>&, CatalogConnection&>>
{
    CatalogConnection* core = _core.get();
    return _executor->submit([core, fn = std::decay_t<F>(std::forward<F>(job))]() mutable { return fn(*core); });
}

// ---- writes ----

QCoro::Task<> CatalogDatabase::replaceSection(QString section, QList<Channel> items)
{
    co_await _ready();
    auto pending = _submit([section, items](CatalogConnection& c) {
        // Hashed inside the job, so a large section does not hold up the calling thread. The write
        // happens even when nothing changed.
        c.commitSection(section, items, sectionHashSliced(items, withGuideIds(section)));
    });
    co_await pending;
}

QCoro::Task<bool> CatalogDatabase::replaceSectionIfChanged(QString section, QList<Channel> items)
{
    co_await _ready();
    auto pending = _submit([section, items](CatalogConnection& c) { return c.replaceIfChanged(section, items); });
    co_return co_await pending;
}

QCoro::Task<bool> CatalogDatabase::_writeSections(QList<std::pair<QString, QList<Channel>>> sections, bool onlyChanged,
                                                  std::optional<QString> metadata)
{
    co_await _ready();
    auto pending = _submit([sections, onlyChanged, metadata](CatalogConnection& c) {
        return c.writeSections(sections, onlyChanged, metadata);
    });
    co_return co_await pending;
}

QCoro::Task<bool> CatalogDatabase::_writeCatalog(PlaylistData data, bool onlyChanged)
{
    // Live goes first and radios last. writtenWhole() relies on this order: live stored without
    // radios marks a catalogue that was cut short.
    const QList<std::pair<QString, QList<Channel>>> sections = {
        {kLive, data.liveTv}, {kMovies, data.movies}, {kSeries, data.series}, {kRadios, data.radios}};
    auto write = _writeSections(sections, onlyChanged, metadataText(data.metadata));
    co_return co_await write;
}

QCoro::Task<bool> CatalogDatabase::replaceSectionsIfChanged(QList<std::pair<QString, QList<Channel>>> sections)
{
    // With no metadata passed, the stored metadata stays as it is.
    auto write = _writeSections(std::move(sections), true, std::nullopt);
    co_return co_await write;
}

QCoro::Task<> CatalogDatabase::replaceCatalog(PlaylistData data)
{
    auto write = _writeCatalog(std::move(data), false);
    co_await write;
}

QCoro::Task<> CatalogDatabase::upsertCatalogIncremental(PlaylistData data)
{
    auto write = _writeCatalog(std::move(data), true);
    co_await write;
}

QCoro::Task<bool> CatalogDatabase::isWrittenWhole()
{
    co_await _ready();
    auto pending = _submit([](CatalogConnection& c) { return c.writtenWhole(); });
    co_return co_await pending;
}

void CatalogDatabase::setSectionStoredHook(std::function<void(const QString&)> hook)
{
    // Goes through the queue, so the hook changes between jobs and not in the middle of a write.
    _executor->submit([core = _core.get(), hook = std::move(hook)] { core->sectionStoredHook = hook; });
}

QString CatalogDatabase::metadataText(const QJsonObject& metadata)
{
    // A text over the limit sheds its two category lists first and, if that is not enough,
    // everything. It is not cut, since a shortened text would no longer parse as JSON.
    QString text = QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact));
    if (text.size() > kMetadataChars) {
        QJsonObject slim = metadata;
        slim.remove(QStringLiteral("vodCategories"));
        slim.remove(QStringLiteral("seriesCategories"));
        text = QString::fromUtf8(QJsonDocument(slim).toJson(QJsonDocument::Compact));
        if (text.size() > kMetadataChars)
            text = QStringLiteral("{}");
    }
    return text;
}

QCoro::Task<> CatalogDatabase::setMetadata(QJsonObject metadata)
{
    co_await setMeta(QStringLiteral("metadata"), metadataText(metadata));
}

QCoro::Task<> CatalogDatabase::setMeta(QString key, QString value)
{
    co_await _ready();
    auto pending = _submit([key, value](CatalogConnection& c) { c.setMeta(key, value); });
    co_await pending;
}

// ---- reads ----

QCoro::Task<std::optional<CatalogSyncState>> CatalogDatabase::getSyncState(QString section)
{
    co_await _ready();
    auto pending = _submit([section](CatalogConnection& c) { return c.syncState(section); });
    co_return co_await pending;
}

QCoro::Task<int> CatalogDatabase::sectionCount(QString section)
{
    co_await _ready();
    auto pending = _submit([section](CatalogConnection& c) { return c.count(section); });
    co_return co_await pending;
}

QCoro::Task<QList<Channel>> CatalogDatabase::readSection(QString section)
{
    QList<Channel> all;
    for (int offset = 0;; offset += kPageRows) {
        // Each page is its own job: other work runs between pages.
        co_await _ready();
        auto pending =
            _submit([section, offset](CatalogConnection& c) { return c.readSectionPage(section, offset); });
        std::shared_ptr<SectionPageResult> page = co_await pending;

        // Room for the whole section at once: growing a list of 100,000
        // items would move every item on the UI loop.
        if (offset == 0)
            all.reserve(page->sectionRows);
        // The rows are moved out of the shared result, which nobody else uses once the job is
        // done.
        all.append(std::move(page->rows));
        // Judged by the raw count. A page from which separators were dropped has fewer rows than
        // kPageRows without being the last one, and the list would end early.
        if (page->rawRows < kPageRows)
            break;
    }
    co_return all;
}

QCoro::Task<std::optional<PlaylistData>> CatalogDatabase::readCatalog()
{
    // No rows at all is reported as no catalogue, which differs from a PlaylistData with empty
    // lists.
    if (co_await isEmpty())
        co_return std::nullopt;
    PlaylistData data;
    data.name = QStringLiteral("Playlist");
    data.liveTv = co_await readSection(kLive);
    data.movies = co_await readSection(kMovies);
    data.series = co_await readSection(kSeries);
    data.radios = co_await readSection(kRadios);
    data.metadata = co_await readMetadata();
    co_return data;
}

QCoro::Task<QJsonObject> CatalogDatabase::readMetadata()
{
    // Metadata is optional to its readers: a failed read, a missing row, broken JSON or JSON that
    // is not an object all give an empty object, so readCatalog() does not fail because of it.
    try {
        co_await _ready();
        auto pending = _submit([](CatalogConnection& c) -> std::optional<QString> {
            SqliteStatement st = c.database().prepare(
                QStringLiteral("SELECT substr(v,1,1000000) AS v FROM meta WHERE k = 'metadata' LIMIT 1"));
            if (!st.step() || st.isNull(0))
                return std::nullopt;
            return st.text(0);
        });
        const std::optional<QString> text = co_await pending;
        if (!text || text->isEmpty())
            co_return QJsonObject();
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        co_return doc.isObject() ? doc.object() : QJsonObject();
    } catch (...) {
        co_return QJsonObject();
    }
}

QCoro::Task<bool> CatalogDatabase::isEmpty()
{
    co_await _ready();
    // EXISTS stops at the first row, so this is quick on a large table. Only channels count;
    // leftover metadata or sync rows do not make the catalogue non-empty.
    auto pending = _submit([](CatalogConnection& c) {
        return c.database().queryInt(QStringLiteral("SELECT EXISTS(SELECT 1 FROM channels LIMIT 1) AS has_rows"), {}, 0)
               == 0;
    });
    co_return co_await pending;
}

QCoro::Task<std::optional<QString>> CatalogDatabase::getMeta(QString key)
{
    co_await _ready();
    auto pending = _submit([key](CatalogConnection& c) -> std::optional<QString> {
        SqliteStatement st = c.database().prepare(QStringLiteral("SELECT v FROM meta WHERE k = ? LIMIT 1"));
        st.bind(1, key);
        // Only a missing key gives nullopt, so a caller can tell it from a stored empty value.
        if (!st.step())
            return std::nullopt;
        return st.text(0);
    });
    co_return co_await pending;
}

QCoro::Task<QList<Channel>> CatalogDatabase::sectionPage(QString section, std::optional<QString> category,
                                                         bool descending, bool hideArabic, int limit, int offset)
{
    // The span covers the wait in the queue as well as the query, since it starts before the job
    // is submitted.
    OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("db.page"), {{QStringLiteral("section"), section}});
    co_await _ready();
    auto pending = _submit([=](CatalogConnection& c) {
        return c.page(section, category, descending, hideArabic, limit, offset);
    });
    QList<Channel> rows = co_await pending;
    span.end({{QStringLiteral("count"), int(rows.size())}});
    co_return rows;
}

QCoro::Task<int> CatalogDatabase::sectionViewCount(QString section, std::optional<QString> category, bool hideArabic)
{
    co_await _ready();
    auto pending = _submit([=](CatalogConnection& c) { return c.viewCount(section, category, hideArabic); });
    co_return co_await pending;
}

QCoro::Task<int> CatalogDatabase::sectionPositionInCategory(QString section, std::optional<QString> category, int ord,
                                                            bool hideArabic)
{
    // A failed lookup gives -1, the same answer as no position, so callers have one case to handle
    // and no exception.
    try {
        co_await _ready();
    auto pending = _submit([=](CatalogConnection& c) { return c.position(section, category, ord, hideArabic); });
    co_return co_await pending;
    } catch (...) {
        co_return -1;
    }
}

QCoro::Task<CatalogSearchPage> CatalogDatabase::sectionSearchPage(QString section, QStringList tokens,
                                                                  QStringList excludeCategories, bool hideArabic,
                                                                  int limit, int offset)
{
    // Without a usable token the conditions would match the whole section, so the answer is an
    // empty page and no job is queued. A limit below 1 ends here too.
    const bool anyToken = std::any_of(tokens.cbegin(), tokens.cend(), [](const QString& t) { return !t.isEmpty(); });
    if (!anyToken || limit < 1)
        co_return CatalogSearchPage{};
    offset = std::max(offset, 0);
    OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("db.search"), {{QStringLiteral("section"), section}});
    co_await _ready();
    auto pending = _submit([=](CatalogConnection& c) {
        return c.search(section, tokens, excludeCategories, hideArabic, limit, offset);
    });
    CatalogSearchPage page = co_await pending;
    span.end();
    co_return page;
}

QCoro::Task<QList<CatalogCategory>> CatalogDatabase::sectionCategories(QString section, bool hideArabic)
{
    OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("db.categories"), {{QStringLiteral("section"), section}});
    co_await _ready();
    auto pending = _submit([=](CatalogConnection& c) { return c.categories(section, hideArabic); });
    QList<CatalogCategory> categories = co_await pending;
    span.end({{QStringLiteral("count"), int(categories.size())}});
    co_return categories;
}

QCoro::Task<QList<Channel>> CatalogDatabase::channelsByStreamUrls(QStringList streamUrls)
{
    if (streamUrls.isEmpty())
        co_return QList<Channel>();
    co_await _ready();
    auto pending = _submit([streamUrls](CatalogConnection& c) { return c.byStreamUrls(streamUrls); });
    co_return co_await pending;
}

// ---- the file ----

QCoro::Task<bool> CatalogDatabase::moveFileOut(QString destination, CancelCheck isCancelled)
{
    co_await _ready();
    // `isCancelled` is called on the database thread, perhaps long after this call, so it must be
    // usable from there and own what it refers to.
    auto pending = _submit([=](CatalogConnection& c) { return c.moveOut(destination, isCancelled); });
    co_return co_await pending;
}

QCoro::Task<bool> CatalogDatabase::moveFileIn(QString source, CancelCheck isCancelled)
{
    co_await _ready();
    auto pending = _submit([=](CatalogConnection& c) { return c.moveIn(source, isCancelled); });
    co_return co_await pending;
}

QCoro::Task<> CatalogDatabase::clear()
{
    co_await _ready();
    auto pending = _submit([](CatalogConnection& c) { c.clearRows(); });
    co_await pending;
}

QCoro::Task<> CatalogDatabase::clearAll()
{
    co_await _ready();
    // Both steps form one job, so no other work runs between deleting the rows and shrinking the
    // file. clear() does the first step alone and leaves the file at its size.
    auto pending = _submit([](CatalogConnection& c) {
        c.clearRows();
        c.vacuum();
    });
    co_await pending;
}

QCoro::Task<> CatalogDatabase::hardReset()
{
    // Calls that arrive while a reset is queued or running share it instead of starting another.
    if (!_resetRun || _resetRun->isFinished()) {
        co_await _ready();
        // Tested again because another caller may have started a reset while this one waited in
        // _ready().
        if (!_resetRun || _resetRun->isFinished()) {
            CatalogConnection* core = _core.get();
            _resetRun = _executor->submit([core] { core->hardReset(); });
        }
    }
    // A copy, since a later call may replace _resetRun while this one is still waiting.
    QFuture<void> run = *_resetRun;
    co_await run;
}

QCoro::Task<> CatalogDatabase::withConnection(std::function<void(SqliteDb&)> fn)
{
    co_await _ready();
    // `fn` runs on the database thread, and its reference must not be kept after the call: a later
    // job may close the connection.
    auto pending = _submit([fn](CatalogConnection& c) { fn(c.database()); });
    co_await pending;
}

// Read when a VACUUM starts, so a change does not affect one already running.
void CatalogDatabase::setVacuumTimeoutMs(int ms) { _core->vacuumTimeoutMs.store(ms); }

// ---- rules ----

QString CatalogDatabase::sectionHashSliced(const QList<Channel>& items, bool includeTvgId)
{
    // Order matters, so two swapped items give another hash. The item's type is not folded in, so
    // a difference in that field alone counts as no change.
    FnvAccumulator acc;
    for (const Channel& c : items) {
        acc.fold(c.id);
        acc.fold(c.name);
        acc.fold(c.streamUrl);
        acc.fold(c.logoUrl);
        acc.fold(c.groupTitle);
        if (includeTvgId)
            acc.fold(c.tvgId);
    }
    return acc.digest(items.size());
}

ChannelRow CatalogDatabase::channelRow(const QString& section, int ord, const Channel& item, bool withTvgId)
{
    // The limits equal those in kProjection, so a value stored here is read back whole. The
    // category alone may stay null among the text fields beside the logo and guide id, which is
    // how a row without a category is kept.
    ChannelRow row;
    row.section = section;
    row.ord = ord;
    row.id = clampRequired(item.id, 512);
    row.name = clampRequired(item.name, 2048);
    row.streamUrl = clampRequired(item.streamUrl, 4096);
    row.logoUrl = safeLogo(item.logoUrl);
    row.groupTitle = clampText(item.groupTitle, 1024);
    row.type = clampRequired(item.type, 32);
    row.withTvgId = withTvgId;
    if (withTvgId)
        row.tvgId = clampOptional(item.tvgId, 256);
    return row;
}

bool CatalogDatabase::ensureTvgIdColumn(SqliteDb& db)
{
    auto present = [&db] {
        SqliteStatement st = db.prepare(QStringLiteral("PRAGMA table_info(channels)"));
        const int nameColumn = st.columnIndex(QStringLiteral("name"));
        while (st.step())
            if (st.text(nameColumn) == QLatin1String("tvg_id"))
                return true;
        return false;
    };
    // The ALTER may fail or the column may appear some other way, so its outcome is not trusted:
    // the table is read again and that decides the result. False makes writes and reads leave the
    // column out.
    try {
        if (present())
            return true;
        db.exec(QStringLiteral("ALTER TABLE channels ADD COLUMN tvg_id TEXT"));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[CatalogDB] tvg_id column ensure: ") + errorText(e);
    }
    try {
        return present();
    } catch (...) {
        return false;
    }
}

bool CatalogDatabase::isArabicName(const QString& name)
{
    // Uses the same routine as the SQL function, so a name judged in memory and one filtered in a
    // query get the same verdict.
    const QByteArray utf8 = name.toUtf8();
    return arabicNameUtf8(reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
}

namespace {

// "col = ?" or "col IN (?,…)", with the values appended to `args`.
QString inList(const QStringList& values, QVariantList& args, bool negate)
{
    // Values are appended as the markers are made, so the fragment must join the query text before
    // any later condition adds its own. `values` must not be empty.
    for (const QString& v : values)
        args.append(v);
    if (values.size() == 1)
        return negate ? QStringLiteral("group_title <> ?") : QStringLiteral("group_title = ?");
    return QStringLiteral("group_title ") + (negate ? QStringLiteral("NOT IN (") : QStringLiteral("IN ("))
           + placeholders(int(values.size())) + QStringLiteral(")");
}

} // namespace

SqlQuery CatalogDatabase::buildViewWhere(const QString& section, bool hideArabic, const CategoryNames& names,
                                         const std::optional<QString>& category,
                                         const QStringList& excludeCategories, const QStringList& tokens)
{
    // Each condition adds its markers and its arguments together, so the two stay in step from
    // left to right. Callers may append more of both, but only at the end.
    SqlQuery q;
    q.sql = QStringLiteral("section = ?");
    q.args.append(section);

    // Category: the rows whose trimmed category is the name, as the category
    // list groups them.
    if (category) {
        const QString name = category->trimmed();
        const QStringList stored = names.storedFor(name);
        // Uncategorized covers NULL as well as the blank and literal spellings. NULL needs its own
        // test because neither "=" nor IN matches it.
        if (name == kUncategorized) {
            q.sql += QStringLiteral(" AND (group_title IS NULL");
            if (!stored.isEmpty())
                q.sql += QStringLiteral(" OR ") + inList(stored, q.args, false);
            q.sql += QLatin1Char(')');
        } else if (stored.isEmpty()) {
            // A name with no stored spelling matches nothing. Leaving the condition out would show
            // the whole section instead.
            q.sql += QStringLiteral(" AND 0");
        } else {
            q.sql += QStringLiteral(" AND ") + inList(stored, q.args, false);
        }
    }

    for (const QString& token : tokens) {
        // An empty token would become "%%" and match every name that is not NULL. The remaining
        // tokens are joined by AND, so a name must contain each of them, in any order.
        if (token.isEmpty())
            continue;
        q.sql += QStringLiteral(" AND name LIKE ? ESCAPE '\\'");
        q.args.append(likeArgument(token));
    }

    if (!excludeCategories.isEmpty()) {
        QSet<QString> seen;
        QStringList others;
        bool uncategorized = false;
        for (const QString& raw : excludeCategories) {
            const QString name = raw.trimmed();
            if (name == kUncategorized) {
                uncategorized = true;
            } else if (!seen.contains(name)) {
                seen.insert(name);
                others.append(name);
            }
        }
        // Handled apart from the named categories, because here NULL rows must go, while excluding
        // a named category has to keep them.
        if (uncategorized) {
            const QStringList stored = names.storedFor(kUncategorized);
            q.sql += QStringLiteral(" AND (group_title IS NOT NULL");
            if (!stored.isEmpty())
                q.sql += QStringLiteral(" AND ") + inList(stored, q.args, true);
            q.sql += QLatin1Char(')');
        }
        // Sorted, so the same set of exclusions gives the same arguments whatever order the caller
        // lists them in.
        std::sort(others.begin(), others.end());
        QStringList stored;
        for (const QString& name : others)
            stored += names.storedFor(name);
        // "NULL NOT IN (...)" is NULL and would drop rows without a category, hence the "IS NULL
        // OR". If Uncategorized is excluded too, the condition above removes them again.
        if (!stored.isEmpty() && stored.size() <= kBoundExclusions) {
            q.sql += QStringLiteral(" AND (group_title IS NULL OR ") + inList(stored, q.args, true) + QLatin1Char(')');
        } else if (!stored.isEmpty()) {
            // A long list travels as one JSON array argument.
            q.sql += QStringLiteral(" AND (group_title IS NULL OR group_title NOT IN (SELECT value FROM json_each(?)))");
            q.args.append(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(stored)).toJson(QJsonDocument::Compact)));
        }
    }

    // Comes last and runs a function on the name, which no index can answer.
    if (hideArabic)
        q.sql += QStringLiteral(" AND NOT %1(name)").arg(QLatin1String(kArabicFunction));
    return q;
}

SqlQuery CatalogDatabase::buildPositionSql(const QString& section, const std::optional<QString>& category, int ord,
                                           bool hideArabic, const CategoryNames& names)
{
    // Counts the view's rows before `ord`. If a category holds the rows 2, 5 and 9, then ord 9
    // gives 2, the zero-based place of the third row.
    SqlQuery view = buildViewWhere(section, hideArabic, names, category);
    view.sql = QStringLiteral("SELECT COUNT(*) AS c FROM channels WHERE ") + view.sql + QStringLiteral(" AND ord < ?");
    view.args.append(ord);
    return view;
}

SqlQuery CatalogDatabase::buildSearchPageSql(const QString& section, const QStringList& tokens,
                                             const QStringList& excludeCategories, bool hideArabic, int limit,
                                             int offset, const CategoryNames& names)
{
    SqlQuery view = buildViewWhere(section, hideArabic, names, std::nullopt, excludeCategories, tokens);
    view.sql = QStringLiteral("SELECT ord, ") + kProjection + QStringLiteral(" FROM channels WHERE ") + view.sql
               + QStringLiteral(" ORDER BY ord ASC LIMIT ? OFFSET ?");
    // One more than asked for, which is how search() learns whether another page follows.
    view.args.append(limit + 1);
    view.args.append(std::max(offset, 0));
    return view;
}

QCoro::Task<void> clearCatalogDatabase(CatalogDatabase* db)
{
    // The outcome is kept in a flag because C++ does not allow co_await inside a catch block; the
    // reset therefore has to wait until after it.
    bool cleared = false;
    try {
        auto all = db->clearAll();
        co_await all;
        cleared = true;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CatalogDB] clear failed, resetting the file:" << e.what();
    }
    // The fallback deletes the whole file, which also works when its content cannot be read. An
    // error from the reset itself goes on to the caller.
    if (!cleared) {
        auto reset = db->hardReset();
        co_await reset;
    }
}
