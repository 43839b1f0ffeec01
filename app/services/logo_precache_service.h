#pragma once

#include "models/playlist_data.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

enum class DeviceTier;

// Warms the logo cache after a catalogue load: the first live channels'
// logos are downloaded into the disk cache and decoded once into the memory
// cache, three at a time. Does nothing on the low device tier. Each
// `schedule` ends the runs started before it (their workers stop before
// their next logo).
class LogoPrecacheService : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int maxUrls = 150;
        int workers = 3;
        int fetchTimeoutMs = 12000;
        int decodeTimeoutMs = 6000;
    };
    struct Deps {
        // Fetches a logo into the logo cache (the file, or none).
        std::function<QCoro::Task<std::optional<QString>>(QString url)> fetch;
        // Decodes a cached logo into the memory cache (true when it did).
        std::function<QCoro::Task<bool>(QString url)> decode;
        std::function<DeviceTier()> tier;
        Limits limits;
    };

    LogoPrecacheService();
    explicit LogoPrecacheService(Deps deps, QObject* parent = nullptr);
    static LogoPrecacheService& instance();

    // Completes when the run has ended (at once on the low tier).
    QCoro::Task<void> schedule(PlaylistDataPtr catalogue);
    int generation() const { return _generation; }

    // The distinct trimmed logo URLs of the live channels, in catalogue
    // order, at most `max`.
    static QStringList collectUrls(const PlaylistData& catalogue, int max = 150);

private:
    struct Run;
    QCoro::Task<void> worker(std::shared_ptr<Run> run);

    Deps _deps;
    int _generation = 0;
};
