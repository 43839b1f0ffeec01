/*
 * Keeps the subtitle language and look in memory and mirrors each change to the store. A setter
 * marks its field, updates the value and then writes it through persist, while ensureLoaded fills
 * in the fields without a mark. The look passes through the style notifier, so listeners hear of
 * loads and changes alike.
 */
#include "services/subtitle_prefs.h"

#include "services/storage_service.h"
#include "utils/subtitle_policy.h"

#include <exception>

StorageService& SubtitlePrefs::storage() { return _storage ? *_storage : StorageService::instance(); }

SubtitleStyleNotifier& SubtitlePrefs::style()
{
    static SubtitleStyleNotifier notifier;
    return notifier;
}

void SubtitlePrefs::reset()
{
    _language.clear();
    _loaded = false;
    _langMark = _sizeMark = _colorMark = _boxMark = false;
    style().setValue(SubtitleStyle{});
}

template <typename F> void SubtitlePrefs::persist(F&& write)
{
    // A failed write is logged and the value in memory stays in force for this run.
    try {
        write(storage());
    } catch (const std::exception& e) {
        qWarning("subtitle prefs: write failed: %s", e.what());
    }
}

bool SubtitlePrefs::ensureLoaded()
{
    if (_loaded)
        return true;
    std::optional<QString> lang;
    std::optional<qint64> size;
    std::optional<qint64> color;
    std::optional<bool> box;
    try {
        StorageService& s = storage();
        lang = s.getSubLang();
        size = s.getSubSize();
        color = s.getSubColor();
        box = s.getSubBox();
    } catch (const std::exception& e) {
        qWarning("subtitle prefs: read failed: %s", e.what());
    }
    // A mark means the user's choice came before the load and must not be overwritten.
    if (!_langMark) {
        // Older builds stored the tag as found ("eng"); a raw code never
        // equals a track's canonical one.
        const QString code = lang ? SubtitleLanguages::canonical(*lang) : QString();
        _language = code;
    }
    // Built in full and set once, so listeners get at most one signal per load.
    SubtitleStyle next = style().value();
    // A stored number outside the enum, such as 3, falls back to the default instead of being
    // cast.
    if (!_sizeMark)
        next.size = size && *size >= 0 && *size <= 2 ? SubtitleSize(*size) : SubtitleSize::medium;
    if (!_colorMark)
        next.color = color && *color >= 0 && *color <= 1 ? SubtitleColor(*color) : SubtitleColor::white;
    if (!_boxMark)
        next.box = box.value_or(true);
    style().setValue(next);
    // Set even after a failed read, so the defaults then stand and the read is not repeated.
    _loaded = true;
    return true;
}

void SubtitlePrefs::rememberLanguage(const QString& tag)
{
    const QString code = SubtitleLanguages::canonical(tag);
    // An unknown tag leaves the remembered language as it was.
    if (code.isEmpty())
        return;
    _language = code;
    _langMark = true;
    persist([&](StorageService& s) { s.setSubLang(code); });
}

void SubtitlePrefs::forgetLanguage()
{
    _language.clear();
    // Forgetting is a choice as well, so a later load does not bring the stored language back.
    _langMark = true;
    persist([](StorageService& s) { s.setSubLang(QString()); });
}

void SubtitlePrefs::setSize(SubtitleSize size)
{
    _sizeMark = true;
    style().setValue(style().value().copyWith(size));
    persist([&](StorageService& s) { s.setSubSize(qint64(size)); });
}

void SubtitlePrefs::setColor(SubtitleColor color)
{
    _colorMark = true;
    style().setValue(style().value().copyWith({}, color));
    persist([&](StorageService& s) { s.setSubColor(qint64(color)); });
}

void SubtitlePrefs::setBox(bool on)
{
    _boxMark = true;
    style().setValue(style().value().copyWith({}, {}, on));
    persist([&](StorageService& s) { s.setSubBox(on); });
}
