// How the built-in synthesizer puts a message on its output frame, for the
// live scheduler and the offline synthesizer alike. FluidSynth takes messages
// only between its 64-frame blocks, and fades a new voice in over its first
// block.
//
// With a padded SoundFont (padded_soundfont.h) a note alone on its channel
// in its block sounds from its own frame: it starts inside its sample's pad,
// so that the sample's first point comes on that frame. Where the pad holds
// the wait at the note's pitch it starts a block early, so that the fade-in
// passes over the pad's silence and leaves the attack whole; otherwise in
// its own block.
//
// FluidSynth has one sample-start offset per channel, read by every voice
// of that channel at its first block: two notes of one channel started in
// one block share it, and notes of different pitch would then sound apart.
// So several notes of a channel that fall into one block (a chord, a roll,
// a kick with a hi-hat) start together, skipping the pad, at the first block
// boundary at or after their frames: where FluidSynth's own MIDI player, and
// so the programs a musician takes an exported file to, put them too. The
// notes of a chord never start early, and never apart. Only notes on one
// frame whose samples play at one speed (drums struck together, each at its
// sample's own pitch) share the offset exactly: they start on their frame.
//
// Note-offs go at the first block boundary at or after their frame as well:
// a note keeps its written length to within a block and never ends early.
// Only where the same key starts again on that frame (a metronome's click,
// a repeated note) the note-off goes with the new note, which may start up
// to two blocks before the boundary: otherwise the new note would wait for
// it.
// A channel's controllers, programs and pitch bends go a block early, with
// the notes that follow them; what waits for a later block holds back on its
// channel what must not overtake it (TChannelWaits).
//
// Without pads (the loader could not pad the SoundFont) nothing can absorb an
// early start: every message goes in the block of its frame.
//
// Runs on the audio thread: nothing here locks or allocates.
#pragma once

#include <array>
#include <bitset>
#include <climits>
#include <cstddef>
#include <cstdint>

#include <fluidsynth.h>

#include "timing/timed_queue.h"

class TSoundFontPitchMap;

inline constexpr int SynthBlockFrames = 64;

struct TBlockTarget {
    fluid_synth_t* Synth = nullptr;
    const TSoundFontPitchMap* Map = nullptr; // null: the SoundFont has no pads
    int SampleRate = 44100;
};

// What waits for a later block in one pass, so that nothing overtakes it
// on its channel: a note-off holds back only a note of its own key (another
// key's note may still start early, as in a legato line) and the channel's
// other messages (a sustain pedal must not catch the ending note); any other
// message holds back its whole channel, a system message every channel.
class TChannelWaits {
public:
    bool Behind(uint32_t message) const;
    void Hold(uint32_t message);

private:
    std::array<bool, 16> channel_{};                // everything on the channel waits
    std::array<std::bitset<128>, 16> endingKeys_{}; // note-offs that wait, by key
    bool any_ = false;
};

// One pass over the pending messages before the block at `blockStart`, in
// two rounds over the same messages in due order (their frames never
// decrease): Count sees each message the block may need to know of, Place
// then applies or keeps each. Both answer kStop where the rest need not be
// looked at.
class TBlockPlacer {
public:
    TBlockPlacer(const TBlockTarget& target, int64_t blockStart);

    TFlushVerdict Count(uint32_t message, int64_t frame);
    TFlushVerdict Place(uint32_t message, int64_t frame);

    // Applied late (see Decide).
    int64_t Late() const { return late_; }
    bool NoteStarted() const { return noteStarted_; }

private:
    struct TRestrike {
        int64_t Frame;
        uint8_t Channel, Key;
    };
    bool Restruck(uint32_t message, int64_t frame) const;

    // The block boundary a chord of the note's group starts at, as an
    // index from this block: 0 for this block (or a past one), 1, 2.
    int GroupOf(int64_t frame) const;
    bool Decide(uint32_t message, int64_t frame, float& offset, bool& late) const;

    TBlockTarget target_;
    int64_t blockStart_;
    std::array<std::array<uint8_t, 3>, 16> notesInGroup_{}; // note starts by channel and group
    // Whether a group's notes all start on one frame at one sample speed
    // (the first note's), so that one offset puts each on its frame.
    struct TGroupStart {
        int64_t Frame = 0;
        uint32_t Message = 0;      // the first note
        double PointsPerFrame = 0; // its sample speed, once a second note asks
        bool Shared = true;
    };
    std::array<std::array<TGroupStart, 3>, 16> groupStarts_{};
    std::array<std::bitset<128>, 16> endingNow_{}; // note-offs on countedFrame_, by key
    int64_t countedFrame_ = INT64_MIN;
    std::array<TRestrike, 32> restrikes_{}; // a key ended and started again on one frame
    std::size_t restrikeCount_ = 0;
    std::array<float, 16> offsetSet_{}; // this block's start offset by channel
    std::array<bool, 16> offsetUsed_{};
    TChannelWaits waits_;
    int64_t late_ = 0;
    bool noteStarted_ = false;
};

// The sample-start offset in the pad that puts a note's sound `wait` frames
// after the start of the block it is started in, at `pointsPerFrame`
// (the whole pad for no wait, none for a wait the pad cannot hold).
float PadStartOffset(int64_t wait, double pointsPerFrame);
