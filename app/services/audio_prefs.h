#pragma once

#include "utils/compat_audio_policy.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class StorageService;

// The per-title audio memory: for each title key (by its hash) the language
// and label key of the audio track last picked, least recently used first,
// at most 200 entries, stored as "audio_mem_v1". Writes are debounced by
// 600 ms and flushed when the app quits. Process-wide; UI thread only.
class AudioPrefs {
public:
    static constexpr int kMaxEntries = 200;
    static constexpr int kFlushDelayMs = 600;
    static constexpr int kMaxStoredChars = 24576;

    // Starts a one-shot timer calling `fire` after `ms`; returns its cancel.
    using TimerStart = std::function<std::function<void()>(int ms, std::function<void()> fire)>;

    // The first 12 characters of the lower-case hexadecimal SHA-1 digest of
    // the text's UTF-8 bytes.
    static QString hashOf(const QString& text);

    // Loads the stored memory once (the store reads synchronously); true
    // when the memory is loaded.
    static bool ensureLoaded();
    static bool loaded() { return _loaded; }
    static std::optional<AudioMemo> lookup(const std::optional<QString>& titleKey);
    static void remember(const std::optional<QString>& titleKey, const QString& language, const QString& labelKey);
    // Writes the memory now and cancels a pending write.
    static void flushNow();
    static bool flushPending() { return static_cast<bool>(_cancelFlush); }

    // The stored text's entries (hash, memo), least recent first; damaged
    // or foreign text gives none.
    static QList<std::pair<QString, AudioMemo>> decode(const std::optional<QString>& text);
    static QString encode(const QList<std::pair<QString, AudioMemo>>& entries);
    static QList<std::pair<QString, AudioMemo>> entries() { return _entries; }

    // Test seams: the store (the process-wide one when null), the timer
    // (a real one-shot timer when empty), and a return to the initial state.
    static void install(StorageService* storage, TimerStart timer = {});
    static void reset();

private:
    static void schedule();
    static void persist();
    static void trim();
    static void hookQuit();
    static StorageService& storage();

    static inline QList<std::pair<QString, AudioMemo>> _entries;
    static inline bool _loaded = false;
    static inline bool _quitHooked = false;
    static inline std::function<void()> _cancelFlush;
    static inline StorageService* _storage = nullptr;
    static inline TimerStart _timer;
};
