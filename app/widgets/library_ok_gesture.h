#pragma once

// The press state of the OK key on one tile: a short press activates on
// release; holding OK opens the menu at the first repeat.

enum class LibraryOkAction { none, activate, openMenu };

class LibraryOkGesture {
public:
    explicit LibraryOkGesture(bool suppressed = false) : suppressed(suppressed) {}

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
        const bool quiet = suppressed || menuOpened;
        suppressed = pressed = menuOpened = false;
        return quiet ? LibraryOkAction::none : LibraryOkAction::activate;
    }

    bool suppressed;
    bool pressed = false;
    bool menuOpened = false;
};
