/*
 * Stands in for a MIDI device, with one mutex around every call so that records and counts from
 * several threads stay consistent. Open, Reset, Close and SendShort go through Add, which stamps
 * each record with the clock and either hands it to the listener or appends it to the list.
 * SendShort then calls Track, which keeps one bitset of keys per channel. SetFailures makes later
 * calls report failure, so a test can drive the player's error paths.
 */
#include "recording_output.h"

#include "midi_message.h"

TRecordingOutput::TRecordingOutput(TClock clock, std::size_t capacity) : clock_(std::move(clock))
{
    // Only this constructor reserves; the listener one keeps no list.
    records_.reserve(capacity);
}

TRecordingOutput::TRecordingOutput(TClock clock, TListener listener)
    : clock_(std::move(clock)), listener_(std::move(listener))
{
}

void TRecordingOutput::Add(TKind kind, uint32_t message)
{
    // Read the clock under the lock, so that the records stay in time order
    // when two threads send at once.
    const TRecord record{clock_ ? clock_() : 0, kind, message};
    if (listener_)
        listener_(record);
    else
        records_.push_back(record);
}

void TRecordingOutput::Track(uint32_t message)
{
    // A message that no device would take (a data byte of 128 or more) sounds nowhere.
    uint8_t bytes[3];
    if (PackShortMessage(message, bytes) == 0 || bytes[0] >= StatusSystem)
        return;
    const std::size_t channel = StatusChannel(bytes[0]);
    const std::size_t key = bytes[1];
    switch (StatusKind(bytes[0])) {
    case StatusNoteOn:
        // Velocity 0 counts as a note off, so a note-on with it clears the key.
        sounding_[channel][key] = bytes[2] > 0;
        break;
    case StatusNoteOff:
        sounding_[channel][key] = false;
        break;
    case StatusControlChange:
        // For a control change the second byte is the controller number, not a key.
        if (key == ControllerAllSoundOff || key == ControllerAllNotesOff)
            sounding_[channel].reset();
        break;
    default:
        break;
    }
}

bool TRecordingOutput::Open()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (open_)
        return true;
    // Checked after open_, so an output that is already open reports success even when told to
    // fail.
    if (failOpen_)
        return false;
    open_ = true;
    ++opens_;
    Add(TKind::Open, 0);
    return true;
}

void TRecordingOutput::SendShort(uint32_t message)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_) {
        ++lost_;
        return;
    }
    Add(TKind::Message, message);
    // Recorded first, then tracked: in listener mode nothing is kept in the list, but the sounding
    // notes still follow every message.
    Track(message);
}

bool TRecordingOutput::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_ || failReset_)
        return false;
    ++resets_;
    Add(TKind::Reset, 0);
    // Notes are cleared only when the reset succeeds; a failed reset, or one on a closed output,
    // leaves them as they were.
    for (auto& channel : sounding_)
        channel.reset();
    return true;
}

bool TRecordingOutput::Close()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Closing a closed output records and counts nothing but still reports the failure flag.
    if (!open_)
        return !failClose_;
    open_ = false;
    ++closes_;
    Add(TKind::Close, 0);
    return !failClose_;
}

bool TRecordingOutput::IsOpen() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return open_;
}

void TRecordingOutput::SetFailures(bool open, bool reset, bool close)
{
    std::lock_guard<std::mutex> guard(lock_);
    failOpen_ = open;
    failReset_ = reset;
    failClose_ = close;
}

std::vector<TRecordingOutput::TRecord> TRecordingOutput::Records() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return records_;
}

std::vector<TRecordingOutput::TRecord> TRecordingOutput::Messages() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<TRecord> messages;
    for (const TRecord& record : records_)
        if (record.Kind == TKind::Message)
            messages.push_back(record);
    return messages;
}

std::size_t TRecordingOutput::Read(const std::size_t& count) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return count;
}

std::size_t TRecordingOutput::OpenCount() const { return Read(opens_); }
std::size_t TRecordingOutput::ResetCount() const { return Read(resets_); }
std::size_t TRecordingOutput::CloseCount() const { return Read(closes_); }
std::size_t TRecordingOutput::LostCount() const { return Read(lost_); }

void TRecordingOutput::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    records_.clear(); // keeps the reserved capacity
    for (auto& channel : sounding_)
        channel.reset();
    // The failure flags stay as set too.
    opens_ = resets_ = closes_ = lost_ = 0;
}

std::vector<std::pair<int, int>> TRecordingOutput::SoundingNotes() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::pair<int, int>> notes;
    // Channel in the outer loop and key in the inner one give the order by channel, then key.
    for (int channel = 0; channel < MidiChannels; ++channel)
        for (int key = 0; key < MidiKeys; ++key)
            if (sounding_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(key)])
                notes.emplace_back(channel, key);
    return notes;
}

bool TRecordingOutput::IsSounding(int channel, int key) const
{
    // Bounds are checked before the lock, so out-of-range input answers false without touching
    // sounding_.
    if (channel < 0 || channel >= MidiChannels || key < 0 || key >= MidiKeys)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    return sounding_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(key)];
}
