// The desktop's warning beep (QApplication::beep) as the program's ErrorBeep.
#pragma once

// Installs the hook that ErrorBeep calls. Call it once the QApplication
// exists. The beep sounds on the window thread; a beep asked for on another
// thread is posted there.
void InstallSystemBeep();
