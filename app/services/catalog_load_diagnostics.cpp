/*
 * Keeps one process-wide failure code behind a mutex, so threads can record, read and clear it
 * without racing on the string.
 */
#include "services/catalog_load_diagnostics.h"

#include <QMutex>

namespace {
QMutex g_mutex;
QString g_code;
}

void CatalogLoadDiagnostics::record(const QString& code)
{
    QMutexLocker l(&g_mutex);
    g_code = code;
}

QString CatalogLoadDiagnostics::lastCode()
{
    QMutexLocker l(&g_mutex);
    return g_code;
}

void CatalogLoadDiagnostics::reset()
{
    QMutexLocker l(&g_mutex);
    g_code.clear();
}
