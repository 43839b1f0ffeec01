#pragma once

#include "screens/master_search_ui/master_search_controller.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppLocalizations;

// What one master search result row shows.
struct MasterResultRowData {
    QString posterUrl;          // empty: the dark stand-in box
    QVariantMap posterHeaders;  // request headers of the poster
    bool seriesPoster = false;  // series poster cache, else the movie one
    QString posterType() const { return seriesPoster ? QStringLiteral("series") : QStringLiteral("movie"); }
    QString title;              // cleaned display title with its year
    QString categoryText;       // "Uncategorized" localised
    QString goToCategoryText;

    // The poster at the thumbnail width of the tier (w92 low, w154 otherwise).
    static MasterResultRowData of(const MasterHit& hit, const AppLocalizations& l10n, bool lowTier);
};

// The row's controller: the data of its hit for the view to lay out, and
// which of its two parts looks active.
class MasterResultRowController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY hitChanged FINAL)
    Q_PROPERTY(QVariantMap posterHeaders READ posterHeaders NOTIFY hitChanged FINAL)
    Q_PROPERTY(bool seriesPoster READ seriesPoster NOTIFY hitChanged FINAL)
    // The item type that picks the poster cache ("series" or "movie").
    Q_PROPERTY(QString posterType READ posterType NOTIFY hitChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY hitChanged FINAL)
    Q_PROPERTY(QString categoryText READ categoryText NOTIFY hitChanged FINAL)
    Q_PROPERTY(QString goToCategoryText READ goToCategoryText NOTIFY hitChanged FINAL)
    Q_PROPERTY(bool rowFocused READ rowFocused WRITE setRowFocused NOTIFY focusChanged FINAL)
    Q_PROPERTY(bool actionFocused READ actionFocused WRITE setActionFocused NOTIFY focusChanged FINAL)
    // The row looks active (highlight, full accent border) unless the pill
    // holds the focus.
    Q_PROPERTY(bool rowLooksActive READ rowLooksActive NOTIFY focusChanged FINAL)
public:
    explicit MasterResultRowController(QObject* parent = nullptr);

    void setHit(const MasterHit& hit, const AppLocalizations& l10n, bool lowTier);
    const MasterResultRowData& data() const { return _data; }

    QString posterUrl() const { return _data.posterUrl; }
    QVariantMap posterHeaders() const { return _data.posterHeaders; }
    bool seriesPoster() const { return _data.seriesPoster; }
    QString posterType() const { return _data.posterType(); }
    QString title() const { return _data.title; }
    QString categoryText() const { return _data.categoryText; }
    QString goToCategoryText() const { return _data.goToCategoryText; }
    bool rowFocused() const { return _rowFocused; }
    bool actionFocused() const { return _actionFocused; }
    void setRowFocused(bool on);
    void setActionFocused(bool on);
    bool rowLooksActive() const { return _rowFocused && !_actionFocused; }

    Q_INVOKABLE void tap() { emit activated(); }
    Q_INVOKABLE void tapGoToCategory() { emit goToCategory(); }

signals:
    void hitChanged();
    void focusChanged();
    void activated();
    void goToCategory();

private:
    MasterResultRowData _data;
    bool _rowFocused = false;
    bool _actionFocused = false;
};
