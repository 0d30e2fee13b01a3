// The built-in synthesizer as a MIDI output (device -1): FluidSynth with the
// General MIDI SoundFont, played through a JACK server when one answers
// (a client of its own, jack_audio_stream.h), else the system's sound server.
//
// The synthesizer and its SoundFont are loaded once per process, at the first
// Open (or by WarmUpBuiltInSynth), and kept: loading takes a tenth of a
// second or more, and the player opens its output at every Start. The audio
// stream starts with them where a sound server answers (else at the first
// Open) and then stays open for the life of the program, so that no Start
// waits for a new stream and the stream's clock has settled by then. Open resets the
// synthesizer to its start state (programs, controllers); Close silences it
// (all notes and sounds off, controllers reset). All built-in outputs share
// the one synthesizer.
//
// Messages sent with their due time (SendShortAt, from the timing thread) are
// scheduled: FluidSynth renders in callback mode and applies each one before
// the 64-frame block that holds its due time plus a fixed lead, so the sound
// keeps the timing thread's accuracy; drum notes start on their exact frame
// (synth_scheduler.h). Messages without a due time go the same way, due now
// and after what is queued. The audio callback is the only caller of the
// live synthesizer: a new SoundFont is loaded into a second one, which the
// callback swaps in between two periods.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/midi_output.h"

// The audio period (what PulseAudio and PipeWire sustain without crackling)
// and the number of periods ALSA buffers. The sample rate is the sound
// server's; BuiltInSynthSampleRate is taken when no server says.
inline constexpr int BuiltInSynthPeriodFrames = 512; // 10.7 ms at 48 kHz
inline constexpr int BuiltInSynthPeriods = 2;
// Periods queued in the stream to a sound server (see pulse_stream.h).
inline constexpr int PulseStreamPeriods = 4;
inline constexpr int BuiltInSynthSampleRate = 48000;

class TFluidOutput final : public TMidiOutput {
public:
    TFluidOutput() = default;
    ~TFluidOutput() override;
    TFluidOutput(const TFluidOutput&) = delete;
    TFluidOutput& operator=(const TFluidOutput&) = delete;

    // False without a SoundFont, when FluidSynth fails, or when no audio
    // driver opens (a JACK server that answers first, then the sound server,
    // the configured driver, PipeWire, PulseAudio, ALSA and OSS).
    bool Open() override;
    void SendShort(uint32_t message) override;
    // From the timing thread only (the queue has one producer); a due time
    // of 0 plays at once.
    void SendShortAt(uint32_t message, int64_t dueNs) override;
    bool Reset() override;
    bool Close() override;
    bool IsOpen() const override;

private:
    std::atomic<bool> open_{false};
};

// Loads the synthesizer with `soundFont` (the user's saved choice, as
// SetBuiltInSynthSoundFont takes it; "" for the machine's General MIDI one),
// and starts the stream to the sound server when there is one (it plays
// silence until the first Open), so that the first Open finds everything in
// place; may be called from any thread. False, with the reason, when loading
// fails.
bool WarmUpBuiltInSynth(const std::string& soundFont, std::string& error);
// How the built-in synthesizer's stream runs (zeros before it starts).
struct TBuiltInSynthTiming {
    int SampleRate = 0;
    int PeriodFrames = 0;
    int64_t LeadNs = 0;          // from a message's due time to its sound leaving the driver
    bool SampleAccurate = false; // the SoundFont is padded: drum notes start on their frame
    int64_t LateEvents = 0;      // applied after their block
    int64_t DroppedEvents = 0;   // lost to a full queue
    int64_t Callbacks = 0;
    int64_t Frames = 0;
    double DriftPpm = 0; // the sound card's clock against the monotonic clock
    int64_t AnchorJumps = 0;
    int64_t Underruns = 0; // the sound server ran dry (streams to a server only)
};
TBuiltInSynthTiming BuiltInSynthTiming();
// What the built-in synthesizer plays through, for the musician: "JACK",
// "the sound server (PulseAudio or PipeWire)", "ALSA"...; before it has
// started, the one it would take now (a JACK server that answers first).
std::string BuiltInSynthSoundServer();
// The audio driver that the last successful Open started ("" before that).
std::string BuiltInSynthDriverName();
// Why the last Open of the built-in synthesizer failed ("" when it did not),
// in a sentence for the musician: "no sound server answered (PulseAudio or
// PipeWire), and ALSA's default device could not be opened: <reason>".
std::string BuiltInSynthError();
// Each way to sound that the last failed Open tried, as "what: why it
// failed", in the order tried (empty when it did not fail).
std::vector<std::string> BuiltInSynthDriversTried();
// Whether the built-in synthesizer's stream or driver runs now. A stream to
// a sound server that went away ends; it is opened again at the next Open,
// and every few seconds meanwhile.
bool BuiltInSynthSounding();
// What the built-in synthesizer does now, for the menu: "playing through
// <driver>", "no sound: <why>", or "not started".
std::string BuiltInSynthState();

// The SoundFont the built-in synthesizer plays from the next Open on: a
// .sf2 or .sf3 file, or "" for the machine's General MIDI SoundFont. A
// SoundFont is swapped only while no output is open; one that does not load
// leaves the one before in place (BuiltInSynthSoundFontError says why).
void SetBuiltInSynthSoundFont(const std::string& path);
// The file loaded now ("" before the first load).
std::string BuiltInSynthSoundFont();
std::string BuiltInSynthSoundFontError();
// Loads the SoundFont loaded now once more, into a second synthesizer, and
// swaps it in between two periods, also while something plays (what
// sounds is cut): what every SoundFont change does, for the benchmark to
// measure that it costs the stream nothing. False, with the reason, when
// it does not load.
bool ReloadBuiltInSynthSoundFont(std::string& error);
