#pragma once

// The continue-watching resolver's view of the app state: the provider
// lines, the catalogue lookups and the series details of `AppProvider`.

#include "services/cw/cw_resolver.h"

#include <QObject>
#include <QPointer>

class AppProvider;

class AppCwEnv final : public QObject, public CwEnv {
    Q_OBJECT
public:
    // Kept as a child of the app state.
    explicit AppCwEnv(AppProvider* app);

    QList<SyncLine> lines() const override;
    std::optional<SyncLine> activeLine() const override;
    bool isRetiredLogin(const QString& url) const override;
    bool kindLoaded(const QString& kind) const override;
    int sectionsRevision() const override;
    std::optional<XtreamCredentials> creds() const override;
    QCoro::Task<CwSearch> searchTitles(QString kind, QString text, QString title, int timeoutMs) override;
    QCoro::Task<QList<Channel>> resolveChannelsByUrls(QStringList urls) override;
    QCoro::Task<std::optional<QJsonObject>> getSeriesInfo(QString seriesId) override;

    // The env of an app state, made on first use and kept with it.
    static CwEnv* of(AppProvider* app);

private:
    QPointer<AppProvider> _app;
};
