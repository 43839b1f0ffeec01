#pragma once

// The answers of `LibraryOkGesture`, in this order.
enum class LibraryOkAction { none, activate, openMenu };

// Press state of the OK key on one tile: a short press activates, a held key
// (first repeat) opens the menu once. The owner sets `suppressed` to cancel
// a press (e.g. when the key was already held as the screen opened).
struct LibraryOkGesture {
    bool suppressed = false;
    bool pressed = false;
    bool menuOpened = false;

    explicit LibraryOkGesture(bool suppressedAtStart = false) : suppressed(suppressedAtStart) {}

    LibraryOkAction down()
    {
        suppressed = false;
        menuOpened = false;
        pressed = true;
        return LibraryOkAction::none;
    }
    LibraryOkAction repeat()
    {
        if (suppressed || !pressed || menuOpened)
            return LibraryOkAction::none;
        menuOpened = true;
        return LibraryOkAction::openMenu;
    }
    LibraryOkAction up()
    {
        const LibraryOkAction a = (suppressed || menuOpened) ? LibraryOkAction::none : LibraryOkAction::activate;
        suppressed = pressed = menuOpened = false;
        return a;
    }
};
