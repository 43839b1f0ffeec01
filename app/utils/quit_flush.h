#pragma once

#include <QString>

#include <functional>

// What must reach the disk when the process ends, in a fixed order: the
// views first (a player going away saves its position), then the stores that
// write into the preferences (favourite links), then the image cache
// records, and the preference files last, so each stage's writes are in
// what the later stages write out.
enum class QuitStage { views = 0, stores = 1, caches = 2, prefs = 3 };

class QuitFlush {
public:
    // Adds a step; the id takes it out again. Steps of one stage run in the
    // order they were added. Thread-safe.
    static int add(QuitStage stage, QString name, std::function<void()> step);
    static void remove(int id);
    // Runs every step of `from` and the later stages, on the calling thread.
    // The application's quit runs them all (once, before the event loop
    // is gone).
    static void run(QuitStage from = QuitStage::views);
    // The names of the steps, in the order they run (diagnostics, tests).
    static QStringList order();
};
