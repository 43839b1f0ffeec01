#pragma once

#include <QCoroTask>

class Prefs;

// Remembers across restarts that the user cleared the catalogue. While it is
// set, start-up does not load the live section on its own; the first stored
// section (or a restored playlist switch) releases it.
class CatalogClearLatch {
public:
    static constexpr const char* kKey = "catalog_user_cleared_v1";

    // `prefs` null means the shared preferences store.
    explicit CatalogClearLatch(Prefs* prefs = nullptr);

    static CatalogClearLatch& instance();
    // Installs a latch for the process (tests); nullptr restores the default.
    static void installInstance(CatalogClearLatch* latch);

    // Loads the flag once; later calls return at once.
    QCoro::Task<> ensureLoaded();
    // Sets the flag and stores it.
    QCoro::Task<> set();
    // Releases the flag and removes the key; writes nothing when the loaded
    // latch is not set.
    QCoro::Task<> clear();

    bool isSet() const { return _isSet; }
    bool isLoaded() const { return _loaded; }

private:
    Prefs& prefs() const;
    void load();
    void write(bool value);

    Prefs* _prefs;
    bool _isSet = false;
    bool _loaded = false;
};
