#pragma once

// The connection check page: it starts a check once its first frame is
// drawn, lists the seven steps with their live state, then shows the
// verdict with its suggested action and the report code; the run button
// runs it again. `ConnectionTexts` puts steps, states, kinds and verdicts
// into the user's language. A run that fails shows a failure face (the
// "cause is not clear" verdict in amber, no code) rather than a card that
// keeps saying "Checking…". The view is ConnectionCheckScreen.qml.

#include "navigation/navigator.h"
#include "services/connection_check.h"
#include "utils/tv_remote_keys.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AppLocalizations;

namespace ConnectionTexts {
QString step(const AppLocalizations& l, CheckStep s);
QString state(const AppLocalizations& l, CheckState s);
QString detail(const AppLocalizations& l, const StepResult& r);
QString error(const AppLocalizations& l, ErrorKind k);
QString verdict(const AppLocalizations& l, ConnectionVerdict v);
QString action(const AppLocalizations& l, ConnectionVerdict v);
} // namespace ConnectionTexts

class ConnectionCheckScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by connection_check_launch")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList segments READ segments NOTIFY changed FINAL)
    Q_PROPERTY(bool running READ running NOTIFY changed FINAL)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY changed FINAL)
    Q_PROPERTY(bool runFailed READ runFailed NOTIFY changed FINAL)
    Q_PROPERTY(QString verdictTitle READ verdictTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString verdictAction READ verdictAction NOTIFY changed FINAL)
    Q_PROPERTY(QString verdictIcon READ verdictIcon NOTIFY changed FINAL)
    Q_PROPERTY(QColor verdictTone READ verdictTone NOTIFY changed FINAL)
    Q_PROPERTY(QString code READ code NOTIFY changed FINAL)
    Q_PROPERTY(QString runLabel READ runLabel NOTIFY changed FINAL)
    Q_PROPERTY(int focusZone READ focusZone NOTIFY focusZoneChanged FINAL)
public:
    using CheckFactory = std::function<std::shared_ptr<ConnectionCheck>()>;
    enum Zone { Back = 0, Run = 1 };
    Q_ENUM(Zone)

    explicit ConnectionCheckScreen(CheckFactory factory = {}, QObject* parent = nullptr);
    ~ConnectionCheckScreen() override;

    static QString stepKey(CheckStep s) { return QStringLiteral("conn-step-") + checkStepName(s); }
    // The state colours of the checklist and the verdict card's tone.
    static QColor stateColor(CheckState s, const QColor& accent);
    static QColor verdictColor(std::optional<ConnectionVerdict> v, const QColor& accent);
    static QColor segmentColor(CheckState s, const QColor& accent);

    void attachRoute(Route* route);

    QVariantList rows() const;
    QVariantList segments() const;
    bool running() const { return _running; }
    bool hasReport() const { return _report.has_value(); }
    bool runFailed() const { return _runFailed; }
    QString verdictTitle() const;
    QString verdictAction() const;
    QString verdictIcon() const;
    QColor verdictTone() const;
    QString code() const { return _report ? _report->code : QString(); }
    QString runLabel() const;
    int focusZone() const { return _zone; }
    const CheckResults& shown() const { return _shown; }
    std::optional<ConnectionReport> report() const { return _report; }
    std::shared_ptr<ConnectionCheck> current() const { return _check; }

    // Starts a run unless one is running (the run button, the first frame).
    Q_INVOKABLE void start();
    Q_INVOKABLE void firstFrame();
    Q_INVOKABLE void back();
    Q_INVOKABLE void setFocusZone(int zone);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    bool handleKey(const TvKeyEvent& e);

signals:
    void changed();
    void focusZoneChanged();

private:
    QCoro::Task<void> runCheck(std::shared_ptr<ConnectionCheck> check);
    AppLocalizations strings() const;
    void resetShown();

    CheckFactory _factory;
    QPointer<Route> _route;
    std::shared_ptr<ConnectionCheck> _check;
    std::optional<ConnectionReport> _report;
    CheckResults _shown;
    bool _running = false;
    bool _runFailed = false;
    bool _closed = false;
    bool _started = false;
    int _zone = Run;
};

namespace connection_check_launch {
// The page in its route (snap transition), not pushed yet.
Route* connectionCheckRoute();
}
