/*
 * Turns the descriptions of settings rows into the maps the views bind to. A tile or info row
 * first passes through its look function, which settles text, colours and flags, and the map
 * function then copies that look next to the plain fields. Headers have nothing to decide and go
 * straight to a map. The functions keep no state, so a changed description needs a new map.
 */
#include "widgets/olvo_settings_tile.h"

bool olvoValueFitsPill(const std::optional<QString>& text, bool compact, bool force)
{
    // `force` lifts the length limit alone: a compact row or an empty text is refused even with it
    // on.
    if (compact || !text || text->isEmpty())
        return false;
    // A text of 16 fits and one of 17 needs `force`. QString::size counts UTF-16 units, so an
    // emoji outside the basic plane takes two.
    return force || text->size() <= kOlvoPillMaxChars;
}

QString olvoSemanticsLabel(const QStringList& parts)
{
    QStringList kept;
    // Empty parts are dropped before joining, so no separator is doubled: {"Sound", "", "Opens"}
    // gives "Sound. Opens".
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept.append(p);
    return kept.join(QStringLiteral(". "));
}

QColor olvoSettingsToneColor(OlvoTone tone, const QColor& brandAccent) { return olvoToneColor(tone, brandAccent); }

OlvoTileLook olvoTileLook(const OlvoSettingsTile& t, const QColor& brandAccent)
{
    OlvoTileLook look;
    // `destructive` overrides the tile's own tone and, in the next line, replaces the brand accent
    // as glow.
    look.effectiveTone = t.destructive ? OlvoTone::danger : t.tone;
    look.glow = t.destructive ? olvoToneColor(OlvoTone::danger, brandAccent) : brandAccent;
    // Busy without a busy text keeps showing the value. A busy text that is present but empty
    // still wins, and the row then shows neither pill nor line.
    look.shown = t.busy && t.busyText ? t.busyText : t.value;
    // `valueTone` counts only while the tile is not busy; it then also overrides the danger tone
    // of a destructive tile.
    const OlvoTone valueTone = t.busy ? look.effectiveTone : t.valueTone.value_or(look.effectiveTone);
    look.valueColor = olvoSettingsToneColor(valueTone, brandAccent);
    const bool present = look.shown && !look.shown->isEmpty();
    // A busy text is forced into the pill whatever its length, unless the tile is compact.
    look.pill = present && olvoValueFitsPill(look.shown, t.compact, t.pillAlways || t.busy);
    // Pill and line exclude each other: a value of 20 characters without `pillAlways` or busy
    // becomes the line.
    look.line = present && !look.pill;
    look.dot = look.pill && t.valueDot && !t.busy;
    look.trailing = !t.busy;
    look.enabled = !t.busy && t.activatable;
    look.semantics = olvoSemanticsLabel({t.title, look.shown.value_or(QString()), t.hint.value_or(QString())});
    return look;
}

OlvoInfoLook olvoInfoLook(const OlvoInfoRow& r, const QColor& brandAccent)
{
    OlvoInfoLook look;
    look.pillColor = olvoSettingsToneColor(r.tone, brandAccent);
    look.pill = r.pillText && !r.pillText->isEmpty() && !r.compact;
    look.pillLine = r.pillText && !r.pillText->isEmpty() && r.compact;
    look.detail = r.detail && !r.detail->isEmpty();
    QStringList middle;
    if (look.pill || look.pillLine)
        middle.append(*r.pillText);
    if (look.detail)
        middle.append(*r.detail);
    // Pill text and detail form one part, so they are read together: "Version", "New" and "2.1"
    // give "Version. New, 2.1". An empty middle is dropped by the label.
    look.semantics = olvoSemanticsLabel({r.title, middle.join(QStringLiteral(", ")), r.hint.value_or(QString())});
    return look;
}

namespace {
// Cuts the first 9 characters, the length of "OlvoTone."; sizeof also counts the closing null,
// hence the - 1. It relies on olvoToneText beginning with that prefix.
QString toneName(OlvoTone t) { return olvoToneText(t).mid(int(sizeof("OlvoTone.")) - 1); }
}

QVariantMap olvoTileMap(const OlvoSettingsTile& t, const QColor& brandAccent)
{
    const OlvoTileLook look = olvoTileLook(t, brandAccent);
    // Absent optionals become empty strings, so the views find a string under these keys in either
    // case.
    return {
        {QStringLiteral("kind"), QStringLiteral("tile")},
        {QStringLiteral("key"), t.key},
        {QStringLiteral("title"), t.title},
        {QStringLiteral("icon"), t.icon},
        {QStringLiteral("hint"), t.hint.value_or(QString())},
        {QStringLiteral("shown"), look.shown.value_or(QString())},
        {QStringLiteral("tone"), toneName(look.effectiveTone)},
        {QStringLiteral("glow"), look.glow},
        {QStringLiteral("valueColor"), look.valueColor},
        {QStringLiteral("pill"), look.pill},
        {QStringLiteral("line"), look.line},
        {QStringLiteral("dot"), look.dot},
        {QStringLiteral("ltr"), t.valueLtr},
        {QStringLiteral("mono"), t.valueMono},
        {QStringLiteral("busy"), t.busy},
        {QStringLiteral("destructive"), t.destructive},
        {QStringLiteral("enabled"), look.enabled},
        {QStringLiteral("trailing"), look.trailing ? t.trailingIcon : QString()},
        {QStringLiteral("compact"), t.compact},
        {QStringLiteral("tall"), t.tall},
        {QStringLiteral("autofocus"), t.autofocus},
        {QStringLiteral("semantics"), look.semantics},
    };
}

QVariantMap olvoInfoMap(const OlvoInfoRow& r, const QColor& brandAccent)
{
    const OlvoInfoLook look = olvoInfoLook(r, brandAccent);
    // The look's flags guard the dereferences: each is true only when its optional holds a text.
    // At most one of pillText and pillLine is filled.
    return {
        {QStringLiteral("kind"), QStringLiteral("info")},
        {QStringLiteral("key"), r.key},
        {QStringLiteral("title"), r.title},
        {QStringLiteral("icon"), r.icon},
        {QStringLiteral("hint"), r.hint.value_or(QString())},
        {QStringLiteral("detail"), look.detail ? *r.detail : QString()},
        {QStringLiteral("pillText"), look.pill ? *r.pillText : QString()},
        {QStringLiteral("pillLine"), look.pillLine ? *r.pillText : QString()},
        {QStringLiteral("detailColor"), Palette::softText},
        {QStringLiteral("tone"), toneName(r.tone)},
        {QStringLiteral("pillColor"), look.pillColor},
        {QStringLiteral("dot"), look.pill && r.pillDot},
        {QStringLiteral("ltr"), r.ltr},
        {QStringLiteral("compact"), r.compact},
        {QStringLiteral("tall"), r.tall},
        {QStringLiteral("semantics"), look.semantics},
    };
}

QVariantMap olvoHeaderMap(const OlvoSettingsSectionHeader& h)
{
    return {{QStringLiteral("kind"), QStringLiteral("header")},
            {QStringLiteral("key"), QString()},
            {QStringLiteral("title"), h.title},
            {QStringLiteral("first"), h.first}};
}
