// SIGTERM (a desktop logging out, kill), SIGINT (Ctrl+C on the terminal) and
// SIGHUP (the terminal closed) end the program as the window's Close button
// does: the player stops and the settings are saved.
#pragma once

class QWidget;

// From the first of these signals on, the open dialogs and then `window` are
// closed through the event loop; a second one ends the program at once (the
// default action), should the first not get through. Call once, on the
// window thread; `window` must live until the event loop has ended.
void CloseOnQuitSignals(QWidget& window);
