#pragma once

// SIGTERM, SIGINT and SIGHUP (a service manager, Ctrl+C in a terminal, the
// end of a session) end the program through its event loop, like closing
// the window: the quit-time writes run (see quit_flush.h). The handler only
// writes the signal's number into a pipe that the event loop reads.
namespace QuitSignals {
// Installs the handlers once; needs the application object. False when the
// pipe or a handler could not be set up.
bool install();
} // namespace QuitSignals
