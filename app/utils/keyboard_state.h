#pragma once

// The set of keys held down right now, app-wide: each pressed physical key
// with the logical key it produced. Qt keeps no such set, so the key router
// feeds this one from every key event and clears it when the app loses focus.

#include "utils/tv_remote_keys.h"

#include <array>

class KeyboardState {
public:
    struct Pressed {
        quint32 physical = 0; // native scan code, or the logical key when none
        int logicalKey = 0;
        quint32 usage = 0;
    };

    static KeyboardState& instance();

    // Updates the set from one event (down adds, up removes, repeat keeps).
    void apply(const TvKeyEvent& e);
    void clear() { _count = 0; }

    int count() const { return _count; }
    const Pressed& at(int i) const { return _keys[i]; }
    bool logicalKeyDown(int key) const;

private:
    static constexpr int kCapacity = 32;
    std::array<Pressed, kCapacity> _keys{};
    int _count = 0;
};
