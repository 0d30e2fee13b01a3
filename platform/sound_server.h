// What the system's sound server says about itself.
#pragma once

// The sample rate of the sound server's default output (a PulseAudio or
// PipeWire server, asked over the PulseAudio protocol), or 0 when no server
// answers within `timeoutMs`. Never starts a server.
int SoundServerSampleRate(int timeoutMs = 1500);
