#include "utils/keyboard_state.h"

KeyboardState& KeyboardState::instance()
{
    static KeyboardState state;
    return state;
}

static quint32 physicalOf(const TvKeyEvent& e)
{
    return e.nativeScanCode ? e.nativeScanCode : 0x80000000u | quint32(e.logicalKey & 0x7fffffff);
}

void KeyboardState::apply(const TvKeyEvent& e)
{
    const quint32 phys = physicalOf(e);
    int found = -1;
    for (int i = 0; i < _count; ++i) {
        if (_keys[i].physical == phys) {
            found = i;
            break;
        }
    }
    if (e.type == TvKeyEvent::Up) {
        if (found >= 0)
            _keys[found] = _keys[--_count];
        return;
    }
    if (found >= 0) {
        _keys[found].logicalKey = e.logicalKey;
        return;
    }
    if (_count < kCapacity)
        _keys[_count++] = Pressed{phys, e.logicalKey, e.physicalUsage};
}

bool KeyboardState::logicalKeyDown(int key) const
{
    for (int i = 0; i < _count; ++i)
        if (_keys[i].logicalKey == key)
            return true;
    return false;
}
