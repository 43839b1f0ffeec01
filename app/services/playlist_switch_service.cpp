#include "services/playlist_switch_service.h"

#include <QDebug>

#include <exception>

QString playlistSwitchResultName(PlaylistSwitchResult r)
{
    switch (r) {
    case PlaylistSwitchResult::ok: return QStringLiteral("ok");
    case PlaylistSwitchResult::already: return QStringLiteral("already");
    case PlaylistSwitchResult::busy: return QStringLiteral("busy");
    case PlaylistSwitchResult::notFound: return QStringLiteral("notFound");
    case PlaylistSwitchResult::probeRejected: return QStringLiteral("probeRejected");
    case PlaylistSwitchResult::probeUnreachable: return QStringLiteral("probeUnreachable");
    case PlaylistSwitchResult::clearFailed: return QStringLiteral("clearFailed");
    case PlaylistSwitchResult::loadFailed: return QStringLiteral("loadFailed");
    }
    return {};
}

PlaylistSwitchService::PlaylistSwitchService(PlaylistSwitchHost* host, QObject* parent) : QObject(parent), _host(host) {}

void PlaylistSwitchService::dismissProgress()
{
    if (!_progress)
        return;
    _progress.reset();
    emit progressChanged();
}

void PlaylistSwitchService::publish(PlaylistSwitchProgress p)
{
    _progress = std::move(p);
    emit progressChanged();
}

QCoro::Task<PlaylistSwitchResult> PlaylistSwitchService::run(QString id, bool force)
{
    if (_flight.running()) {
        if (_runningId == id) {
            auto maker = [this]() { return perform({}, {}); }; // never used: a flight runs
            co_return co_await _flight.join(maker);
        }
        co_return PlaylistSwitchResult::busy;
    }
    if (!_host || !_host->hasEntry(id))
        co_return PlaylistSwitchResult::notFound;
    const std::optional<QString> active = _host->activeId();
    if (active == id && !force)
        co_return PlaylistSwitchResult::already;
    const std::optional<QString> previous = active == id ? std::nullopt : active;
    auto flight = runAs(id, [this, id, previous]() { return perform(id, previous); });
    const PlaylistSwitchResult result = co_await flight;
    co_return result;
}

QCoro::Task<PlaylistSwitchResult> PlaylistSwitchService::retryLoad()
{
    if (_flight.running())
        co_return PlaylistSwitchResult::busy;
    if (!_failedLoadId || !_host)
        co_return PlaylistSwitchResult::notFound;
    const QString id = *_failedLoadId;
    const std::optional<QString> previous = _failedPrevious;
    auto flight = runAs(id, [this, id, previous]() { return loadPhase(id, previous); });
    const PlaylistSwitchResult result = co_await flight;
    co_return result;
}

QCoro::Task<PlaylistSwitchResult> PlaylistSwitchService::runAs(QString id, Flight::Maker work)
{
    _runningId = id;
    emit runningChanged();
    const PlaylistSwitchResult result = co_await _flight.join(std::move(work));
    _runningId.reset();
    emit runningChanged();
    co_return result;
}

QCoro::Task<PlaylistSwitchResult> PlaylistSwitchService::perform(QString id, std::optional<QString> previous)
{
    PlaylistSwitchResult result = PlaylistSwitchResult::ok;
    try {
        _failedLoadId.reset();
        _failedPrevious.reset();
        _host->prepare(id);

        PlaylistSwitchProgress p;
        p.targetId = id;
        p.previousId = previous;
        p.phase = PlaylistSwitchPhase::probing;
        p.stage = QStringLiteral("checking");
        publish(p);
        const PlaylistProbeVerdict verdict = co_await _host->probe(id);
        if (verdict != PlaylistProbeVerdict::ok) {
            result = verdict == PlaylistProbeVerdict::unreachable ? PlaylistSwitchResult::probeUnreachable
                                                                  : PlaylistSwitchResult::probeRejected;
            p.failure = result;
            p.invalid = verdict == PlaylistProbeVerdict::invalid;
            publish(p);
        } else {
            p.phase = PlaylistSwitchPhase::clearing;
            p.stage.clear();
            publish(p);
            const CatalogClearResult cleared = co_await _host->clear(id);
            if (!cleared.ok) {
                qWarning().noquote() << "[PlaylistSwitch] clear failed in" << cleared.failedSteps.join(QStringLiteral(", "));
                result = PlaylistSwitchResult::clearFailed;
                p.failure = result;
                publish(p);
            } else {
                p.phase = PlaylistSwitchPhase::applying;
                publish(p);
                if (!co_await _host->apply(id)) {
                    result = PlaylistSwitchResult::loadFailed;
                    p.failure = result;
                    publish(p);
                    _failedLoadId = id;
                    _failedPrevious = previous;
                } else {
                    result = co_await loadPhase(id, previous);
                }
            }
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[PlaylistSwitch] failed:" << e.what();
        result = PlaylistSwitchResult::loadFailed;
        PlaylistSwitchProgress p = _progress.value_or(PlaylistSwitchProgress{});
        p.targetId = id;
        p.failure = result;
        publish(p);
        _failedLoadId = id;
        _failedPrevious = previous;
    }
    co_return result;
}

QCoro::Task<PlaylistSwitchResult> PlaylistSwitchService::loadPhase(QString id, std::optional<QString> previous)
{
    PlaylistSwitchProgress p;
    p.targetId = id;
    p.previousId = previous;
    p.phase = PlaylistSwitchPhase::loading;
    publish(p);
    bool ok = false;
    try {
        auto onStage = [this, id, previous](PlaylistLoadStage s) {
            PlaylistSwitchProgress q;
            q.targetId = id;
            q.previousId = previous;
            q.phase = PlaylistSwitchPhase::loading;
            q.stage = s.stage;
            q.received = s.received;
            q.total = s.total;
            q.fraction = s.fraction;
            publish(q);
        };
        ok = co_await _host->load(id, onStage);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[PlaylistSwitch] load failed:" << e.what();
        ok = false;
    }
    PlaylistSwitchResult result = PlaylistSwitchResult::ok;
    if (ok) {
        _failedLoadId.reset();
        _failedPrevious.reset();
        _progress.reset();
        emit progressChanged();
    } else {
        result = PlaylistSwitchResult::loadFailed;
        PlaylistSwitchProgress f = _progress.value_or(p);
        f.failure = result;
        publish(f);
        _failedLoadId = id;
        _failedPrevious = previous;
    }
    co_return result;
}
