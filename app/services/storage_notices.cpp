/*
 * Turns failed preference writes into snackbar messages, all sent through one helper that drops a
 * text the snackbar already holds.
 */
#include "services/storage_notices.h"

#include "l10n/l10n_qml.h"
#include "services/prefs.h"
#include "utils/app_snackbar.h"

#include <QObject>

namespace {
const QString kIcon = QStringLiteral("error");

void showOnce(const QString& message)
{
    if (AppSnackbar::instance().holds(message))
        return;
    showOlvoSnack(message, std::nullopt, 5000, kIcon);
}
} // namespace

bool storage_notices::saveUserChange(Prefs& prefs, const std::function<void()>& change)
{
    // Success shows nothing; the notice and the false result belong to the failed write alone.
    if (prefs.applyAndWrite(change))
        return true;
    changeNotSaved();
    return false;
}

void storage_notices::changeNotSaved() { showOnce(L10nQml::instance().strings().changeNotSaved()); }

void storage_notices::shownNotSaved() { showOnce(L10nQml::instance().strings().storageNotSaved()); }

void storage_notices::watch(Prefs& prefs)
{
    // The store is both sender and context, so the connection ends with it. Recovery (false) shows
    // nothing.
    QObject::connect(&prefs, &Prefs::writesFailingChanged, &prefs, [](bool failing) {
        if (failing)
            showOnce(L10nQml::instance().strings().errStorageFull());
    });
}

bool storage_notices::holds(const QString& message) { return AppSnackbar::instance().holds(message); }
