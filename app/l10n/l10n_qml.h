#pragma once

// The texts as QML sees them: the singleton `L10n` of the Olvo module.
//
//   Text { text: L10n.s.text("liveTv") }                    // re-renders on a language change
//   Text { text: L10n.s.fill("homeMinLeft", { m: 5 }) }
//   LayoutMirroring.enabled: L10n.rightToLeft
//   Text { text: L10n.s.directed(L10n.isolated(channel) + " · " + L10n.isolated(category)) }
//
// Reading `s` (or `language`) inside a binding ties it to the language, so
// every such binding is evaluated again when the language changes.

#include "l10n/app_localizations.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class L10nQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged FINAL)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY languageChanged FINAL)
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection NOTIFY languageChanged FINAL)
    Q_PROPERTY(L10nQml* s READ self NOTIFY languageChanged FINAL)
    Q_PROPERTY(QStringList languages READ languages CONSTANT FINAL)

public:
    // One shared object: QML gets it through create().
    static L10nQml& instance();
    static L10nQml* create(QQmlEngine*, QJSEngine*);

    QString language() const { return _strings.languageCode(); }
    // Takes a language code ("no" reads as "nb"); an unknown code shows
    // English texts.
    void setLanguage(const QString& code);
    bool rightToLeft() const { return _strings.isRightToLeft(); }
    Qt::LayoutDirection layoutDirection() const { return rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight; }
    L10nQml* self() { return this; }
    QStringList languages() const { return AppLocalizations::supportedLanguageCodes(); }

    // The C++ view of the current language.
    const AppLocalizations& strings() const { return _strings; }

    Q_INVOKABLE QString text(const QString& key) const { return _strings.text(key); }
    // `values`: an object of placeholder → value, or a list of
    // [name, value] pairs filled in that order. Whole numbers are written
    // as plain digits.
    Q_INVOKABLE QString fill(const QString& key, const QVariant& values) const;
    // A name or title of either direction set inside a text (see
    // utils/bidi_text.h): `L10n.isolated(name)`.
    Q_INVOKABLE QString isolated(const QString& run) const;
    // `L10n.s.sectionLoadFailure(code)`: see AppLocalizations.
    Q_INVOKABLE QString sectionLoadFailure(const QString& code) const { return _strings.sectionLoadFailure(code); }
    // A whole line read in the current language's direction (a mark in
    // front only where its first letter would read it the other way): bind it as
    // `L10n.s.directed(line)` so it follows a language switch.
    Q_INVOKABLE QString directed(const QString& line) const;
    // A line of parts joined by " · " as the variants a Text picks from:
    // the whole line, then without its last part, and so on (U+009C between
    // them). A Text shows the longest that fits its lines, so a cut line
    // never ends on a separator: `text: L10n.partsThatFit(line)`.
    Q_INVOKABLE QString partsThatFit(const QString& line) const;
    Q_INVOKABLE QString nativeLanguageLabel(const QString& code) const
    {
        return AppLocalizations::nativeLanguageLabel(code);
    }

signals:
    void languageChanged();

private:
    L10nQml();

    AppLocalizations _strings;
};
