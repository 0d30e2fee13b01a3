// What the program's player plays through: the system's MIDI outputs and the
// one real timing thread. The main window makes its player with
//
//     TVop_Player player(SystemTimers(), SystemOutputFactory());
//     player.SetClockOutputFactory(SystemClockOutputFactory());
//
// and installs the warning beep with InstallSystemBeep (platform/qt/system_beep.h).
#pragma once

#include "engine/midi_output.h"
#include "engine/timer_service.h"

// Gives CreateMidiOutput's outputs: the built-in synthesizer for device -1,
// the ALSA/JACK port of that number for 0, 1, ...; an unknown device gives an
// output that fails to open.
TOutputFactory SystemOutputFactory();

// Gives the output for the MIDI clock on the JACK port Tikarem:clock (the
// port must be wanted: TJackMidiPort::WantClockPort): beside a JACK output,
// that output's clock lane, on its timeline; beside any other, an output of
// the clock port's own, whose timeline the player then keeps.
TClockOutputFactory SystemClockOutputFactory();

// The program's timing thread, started on first use and ended when the
// program exits. It outlives every player that is destroyed before main returns.
TTimerService& SystemTimers();
