// An output that plays nothing and records everything: each short message
// with a time stamp, and each open, reset and close. The tests check with it
// what the player sent and which notes are left sounding; with a listener
// instead of its own list it feeds the renderer's event lines (play_events.h)
// and the timing benchmark's lateness figures.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "midi_message.h"
#include "midi_output.h"

class TRecordingOutput final : public TMidiOutput {
public:
    // The time stamp of a record, in whatever unit the clock counts
    // (virtual milliseconds for the renderer, nanoseconds for the benchmark).
    using TClock = std::function<int64_t()>;

    enum class TKind : uint8_t { Message, Open, Reset, Close };
    struct TRecord {
        int64_t Time = 0;
        TKind Kind = TKind::Message;
        uint32_t Message = 0; // for Message records

        uint8_t Status() const { return static_cast<uint8_t>(Message); }
        uint8_t Data1() const { return static_cast<uint8_t>(Message >> 8); }
        uint8_t Data2() const { return static_cast<uint8_t>(Message >> 16); }
        bool operator==(const TRecord&) const = default;
    };

    // Room for `capacity` records is reserved up front, so that recording
    // allocates nothing on the timing thread until that many have come; past
    // it the list grows as a vector does (an occasional copy of the whole
    // list). Without a clock every time stamp is 0.
    explicit TRecordingOutput(TClock clock = {}, std::size_t capacity = 1 << 16);

    // Receives each record as it is made, on the sending thread and under the
    // output's lock (so it must not call back into the output).
    using TListener = std::function<void(const TRecord&)>;
    // Hands every record to the listener instead of keeping it: Records and
    // Messages stay empty, the counts and the sounding notes are kept as
    // ever. Allocates nothing per record.
    TRecordingOutput(TClock clock, TListener listener);

    // Opens (and records it) unless told to fail by SetFailures; an open output
    // opened again stays open and records nothing.
    bool Open() override;
    // Records the message when the output is open; a closed output loses it,
    // as any output does, and only counts it (LostCount).
    void SendShort(uint32_t message) override;
    // Records a reset and clears every sounding note. False on a closed
    // output, or when told to fail.
    bool Reset() override;
    // Records a close of an open output. False when told to fail; the output
    // is closed either way.
    bool Close() override;
    bool IsOpen() const override;

    // What the next Open, Reset and Close report (true: they fail).
    void SetFailures(bool open, bool reset, bool close);

    std::vector<TRecord> Records() const;
    // The message records only, in order.
    std::vector<TRecord> Messages() const;
    std::size_t OpenCount() const;
    std::size_t ResetCount() const;
    std::size_t CloseCount() const;
    std::size_t LostCount() const;
    // Forgets the records and the sounding notes; the open state stays.
    void Clear();

    // The notes sounding now: a note on with velocity above 0 starts a note
    // (channel, key); a note off or a note on with velocity 0 ends it; all
    // notes off (123) and all sound off (120) end those of their channel; a
    // reset ends all. Channels 0 to 15, sorted by channel, then key.
    std::vector<std::pair<int, int>> SoundingNotes() const;
    bool IsSounding(int channel, int key) const;

private:
    void Add(TKind kind, uint32_t message);
    void Track(uint32_t message);
    // One of the counts, read under the lock.
    std::size_t Read(const std::size_t& count) const;

    TClock clock_;
    TListener listener_;
    mutable std::mutex lock_;
    std::vector<TRecord> records_;
    std::array<std::bitset<MidiKeys>, MidiChannels> sounding_{};
    bool open_ = false;
    bool failOpen_ = false;
    bool failReset_ = false;
    bool failClose_ = false;
    std::size_t opens_ = 0;
    std::size_t resets_ = 0;
    std::size_t closes_ = 0;
    std::size_t lost_ = 0;
};
