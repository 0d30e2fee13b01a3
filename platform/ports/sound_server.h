// What the system's sound server says about itself.
#pragma once

#include <string>

// The sample rate of the sound server's default output (a PulseAudio or
// PipeWire server, asked over the PulseAudio protocol), or 0 when no server
// answers within `timeoutMs`. Never starts a server.
int SoundServerSampleRate(int timeoutMs = 1500);

// Writing to a sound server or a JACK server that has just died raises
// SIGPIPE inside their libraries, which ends the program (exit 141) before it
// can notice, say so or save anything. Ignored for the whole process, once;
// every write then fails with EPIPE instead, which the libraries report as a
// lost connection. Safe to call from any thread, any number of times.
void IgnoreBrokenPipeSignal();

// Why ALSA's default playback device does not open ("" when it does; it is
// closed again at once). ALSA's own complaints stay off the terminal.
std::string AlsaDefaultDeviceError();
