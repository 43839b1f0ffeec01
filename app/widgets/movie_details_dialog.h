#pragma once

// The movie details dialog: what the provider tells about one film (year,
// runtime, rating, genre, plot, cast, director) beside its poster, with
// Play and Cancel. The provider is asked once, when the dialog is made; a
// failure, a timeout or an empty answer all end in the "no more
// information" text, and the buttons work while the answer is pending.
// Cancel holds the focus first, so an OK pressed at once does not play.
// The view is MovieDetailsDialog.qml.

#include "models/channel.h"
#include "services/vod_details.h"
#include "services/xtream_client.h"
#include "utils/tv_remote_keys.h"
#include "widgets/activation_repeat_tail.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class Navigator;
class Route;

class MovieDetailsDialog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MovieDetailsController)
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString posterUrl READ posterUrl CONSTANT FINAL)
    Q_PROPERTY(QString state READ stateName NOTIFY changed FINAL)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY changed FINAL)
    Q_PROPERTY(QString rating READ rating NOTIFY changed FINAL)
    Q_PROPERTY(QString genre READ genre NOTIFY changed FINAL)
    Q_PROPERTY(QString plot READ plot NOTIFY changed FINAL)
    Q_PROPERTY(QString castLine READ castLine NOTIFY changed FINAL)
    Q_PROPERTY(QString directorLine READ directorLine NOTIFY changed FINAL)
public:
    using Lookup = std::function<QCoro::Task<std::optional<VodDetails>>(Channel, std::optional<XtreamCredentials>)>;
    enum class State { loading, none, body };

    static constexpr double kMaxWidth = 560;
    static constexpr double kTallWindow = 520;
    static constexpr int kPosterDecodeWidth = 168;

    explicit MovieDetailsDialog(QObject* parent = nullptr);
    // Starts the lookup (the shared details service unless one is given).
    MovieDetailsDialog(Channel movie, std::optional<XtreamCredentials> creds, Lookup lookup = {},
                       QObject* parent = nullptr);

    static Route* makeRoute(Channel movie, std::optional<XtreamCredentials> creds, Lookup lookup = {});

    // "Year  ·  runtime" of what is known (the rating is not part of it:
    // the view shows it after its star icon); the year falls back to a
    // "(19xx)"/"(20xx)" in the cleaned name.
    static QString metaLineOf(const VodDetails& d, const QString& cleanName);
    // The plot's line limit for a window height.
    Q_INVOKABLE static int plotLines(double windowHeight) { return windowHeight >= kTallWindow ? 8 : 4; }

    QString title() const;
    QString posterUrl() const;
    State state() const { return _state; }
    QString stateName() const;
    QString metaLine() const;
    // The rating the view shows after its star, beside the meta line.
    QString rating() const { return _details ? _details->rating.trimmed() : QString(); }
    QString genre() const { return _details ? _details->genre : QString(); }
    QString plot() const { return _details ? _details->plot : QString(); }
    QString castLine() const;
    QString directorLine() const;

    // A button: true Play, false Cancel.
    Q_INVOKABLE void choose(bool play);
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);
    void attach(Route* route) { _route = route; }

signals:
    void changed();

private:
    void landed(std::optional<VodDetails> details);
    void close(bool play);
    Channel _movie;
    std::optional<XtreamCredentials> _creds;
    State _state = State::loading;
    std::optional<VodDetails> _details;
    QPointer<Route> _route;
    bool _closed = false;
    ActivationRepeatTail _tail;
};

namespace movie_details_dialog {

// Shows the dialog on `navigator` (the root one when none); true only when
// Play closed it.
QCoro::Task<bool> showMovieDetails(Navigator* navigator, std::optional<XtreamCredentials> creds, Channel movie,
                                   MovieDetailsDialog::Lookup lookup = {});

} // namespace movie_details_dialog
