#pragma once

#include <QObject>
#include <QString>

#include <optional>

class StorageService;

enum class SubtitleSize { small = 0, medium = 1, large = 2 };
enum class SubtitleColor { white = 0, yellow = 1 };

struct SubtitleStyle {
    SubtitleSize size = SubtitleSize::medium;
    SubtitleColor color = SubtitleColor::white;
    bool box = true;

    static constexpr quint32 argbOf(SubtitleColor c) { return c == SubtitleColor::yellow ? 0xFFFFE259u : 0xFFFFFFFFu; }
    SubtitleStyle copyWith(std::optional<SubtitleSize> s = {}, std::optional<SubtitleColor> c = {},
                           std::optional<bool> b = {}) const
    {
        return {s.value_or(size), c.value_or(color), b.value_or(box)};
    }
    bool operator==(const SubtitleStyle&) const = default;
};

// Holds the current subtitle look and tells listeners when it changes.
class SubtitleStyleNotifier : public QObject {
    Q_OBJECT
public:
    const SubtitleStyle& value() const { return _value; }
    void setValue(const SubtitleStyle& style)
    {
        if (style == _value)
            return;
        _value = style;
        emit changed();
    }

signals:
    void changed();

private:
    SubtitleStyle _value;
};

// The application's one remembered subtitle language ("sub_lang") and the
// subtitle look ("sub_size", "sub_color", "sub_box"). Loads on first demand;
// a setter used before the load finished wins over the stored value. Every
// change is written at once. Process-wide; UI thread only.
class SubtitlePrefs {
public:
    // Loads once (the store reads synchronously); true when loaded.
    static bool ensureLoaded();
    static bool loaded() { return _loaded; }
    static SubtitleStyleNotifier& style();
    // A canonical code ("en"), or empty for none.
    static QString language() { return _language; }

    static void rememberLanguage(const QString& tag);
    static void forgetLanguage();
    static void setSize(SubtitleSize size);
    static void setColor(SubtitleColor color);
    static void setBox(bool on);

    // Test seams: the store (the process-wide one when null) and a return to
    // the initial state.
    static void install(StorageService* storage) { _storage = storage; }
    static void reset();

private:
    static StorageService& storage();
    template <typename F> static void persist(F&& write);

    static inline QString _language;
    static inline bool _loaded = false;
    static inline bool _langMark = false;
    static inline bool _sizeMark = false;
    static inline bool _colorMark = false;
    static inline bool _boxMark = false;
    static inline StorageService* _storage = nullptr;
};
