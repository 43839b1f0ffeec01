#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

// Decides whether a channel or title name, or a category name, is adult
// content, across many languages. Names are folded (lower case, accents,
// Arabic letter variants, full-width forms) before matching; a few known
// harmless titles and phrases are let through. The memos make this a
// UI-thread class, but for `isAdultNameAnyThread`.
class AdultMatcher {
public:
    static bool isAdultName(const QString& name);
    // The same answer without the memo, callable from any thread (workers
    // that work out a long list's names at once).
    static bool isAdultNameAnyThread(const QString& name);
    static bool isAdultCategory(const QString& name);
    // Lower case plus the per-character folds; pure ASCII stays as lower-cased.
    static QString fold(const QString& text);

    // Exposed for tests.
    static bool _hasHint(QStringView text);
    static QList<QStringView> _tokens(QStringView text);
    static bool _tierA(const QString& text, const QList<QStringView>& tokens);
    static bool _tierB(const QList<QStringView>& tokens);
    static bool _arabicCore(QStringView word);
    static bool _classifyCategory(const QString& name);
    static qsizetype _nameMemoSize();

private:
    static QHash<QString, bool>& _nameMemo();
    static QHash<QString, bool>& _catMemo();
};
