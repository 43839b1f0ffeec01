#include "services/catalog_clear_latch.h"

#include "services/prefs.h"

#include <QDebug>

#include <atomic>
#include <exception>

namespace {
std::atomic<CatalogClearLatch*> g_installed{nullptr};
}

CatalogClearLatch::CatalogClearLatch(Prefs* prefs) : _prefs(prefs) {}

CatalogClearLatch& CatalogClearLatch::instance()
{
    if (CatalogClearLatch* l = g_installed.load())
        return *l;
    static CatalogClearLatch shared;
    return shared;
}

void CatalogClearLatch::installInstance(CatalogClearLatch* latch) { g_installed.store(latch); }

Prefs& CatalogClearLatch::prefs() const { return _prefs ? *_prefs : Prefs::instance(); }

QCoro::Task<> CatalogClearLatch::ensureLoaded()
{
    // The preferences are held in memory, so the load completes at once and
    // concurrent callers cannot interleave with it.
    if (!_loaded)
        load();
    co_return;
}

void CatalogClearLatch::load()
{
    try {
        const bool stored = prefs().boolOr(QString::fromLatin1(kKey), false);
        // A set() or clear() made before the load finished wins.
        if (stored && !_loaded)
            _isSet = true;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[ClearLatch] load failed: ") + QString::fromUtf8(e.what());
    }
    _loaded = true;
}

QCoro::Task<> CatalogClearLatch::set()
{
    _isSet = true;
    _loaded = true;
    write(true);
    co_return;
}

QCoro::Task<> CatalogClearLatch::clear()
{
    if (!_isSet && _loaded)
        co_return;
    _isSet = false;
    _loaded = true;
    write(false);
    co_return;
}

void CatalogClearLatch::write(bool value)
{
    // Writes reach the store in call order; the store writes its file at once
    // so the flag survives a crash right after.
    try {
        Prefs& p = prefs();
        if (value)
            p.setBool(QString::fromLatin1(kKey), true);
        else
            p.remove(QString::fromLatin1(kKey));
        if (!p.flush())
            qDebug().noquote() << QStringLiteral("[ClearLatch] persist failed: the preferences file could not be written");
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[ClearLatch] persist failed: ") + QString::fromUtf8(e.what());
    }
}
