#pragma once

// The desktop window's full-screen switch, asked of the host over its
// window channel. The screen keeps no full-screen state of its own.

#include <QCoroTask>

namespace DesktopWindow {
// Invokes "toggleFullScreen" on the host's window channel and waits for its
// answer; every error (no handler, a platform error, no answer) is
// swallowed.
QCoro::Task<void> toggleFullScreen();
}
