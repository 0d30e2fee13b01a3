#include "block_placement.h"

#include <algorithm>
#include <cmath>

#include "engine/midi_message.h"
#include "fluid_common.h"
#include "padded_soundfont.h"

namespace {

constexpr int64_t Block = SynthBlockFrames;

bool IsSystem(uint32_t message) { return (static_cast<uint8_t>(message) & StatusSystem) == StatusSystem; }

bool IsNoteStart(uint32_t message)
{
    return StatusKind(static_cast<uint8_t>(message)) == StatusNoteOn && (message >> 16 & 0x7F) != 0;
}

bool IsNoteEnd(uint32_t message)
{
    const uint8_t kind = StatusKind(static_cast<uint8_t>(message));
    return kind == StatusNoteOff || (kind == StatusNoteOn && (message >> 16 & 0x7F) == 0);
}

std::size_t ChannelOf(uint32_t message) { return StatusChannel(static_cast<uint8_t>(message)); }

// The first block boundary at or after `frame`, as a block number.
int64_t BoundaryAtOrAfter(int64_t frame)
{
    const int64_t below = frame >= 0 ? frame / Block : -((-frame + Block - 1) / Block);
    return below * Block == frame ? below : below + 1;
}

// Sample points per output frame of the note's first voice on the channel's
// preset as it is now; 0 when nothing plays it.
double NotePointsPerFrame(const TBlockTarget& target, uint32_t message)
{
    fluid_preset_t* preset =
        fluid_synth_get_channel_preset(target.Synth, static_cast<int>(ChannelOf(message)));
    if (target.Map == nullptr || preset == nullptr)
        return 0;
    return target.Map->PointsPerFrame(fluid_preset_get_banknum(preset), fluid_preset_get_num(preset),
                                      static_cast<int>(message >> 8 & 0x7F),
                                      static_cast<int>(message >> 16 & 0x7F), target.SampleRate);
}

} // namespace

float PadStartOffset(int64_t wait, double pointsPerFrame)
{
    const double points = static_cast<double>(std::max<int64_t>(wait, 0)) * pointsPerFrame;
    return static_cast<float>(
        std::clamp(std::round(SoundFontPadPoints - points), 0.0, static_cast<double>(SoundFontPadPoints)));
}

bool TChannelWaits::Behind(uint32_t message) const
{
    if (IsSystem(message))
        return any_;
    const std::size_t channel = ChannelOf(message);
    if (channel_[channel])
        return true;
    if (IsNoteStart(message))
        return endingKeys_[channel].test(message >> 8 & 0x7F);
    return !IsNoteEnd(message) && endingKeys_[channel].any();
}

void TChannelWaits::Hold(uint32_t message)
{
    any_ = true;
    if (IsSystem(message))
        channel_.fill(true);
    else if (IsNoteEnd(message))
        endingKeys_[ChannelOf(message)].set(message >> 8 & 0x7F);
    else
        channel_[ChannelOf(message)] = true;
}

TBlockPlacer::TBlockPlacer(const TBlockTarget& target, int64_t blockStart)
    : target_(target), blockStart_(blockStart)
{
}

int TBlockPlacer::GroupOf(int64_t frame) const
{
    return static_cast<int>(std::clamp<int64_t>(BoundaryAtOrAfter(frame) - blockStart_ / Block, 0, 2));
}

// A single note may start as early as a block before the block of its
// frame, so the notes sharing a boundary with it lie at most two blocks on.
TFlushVerdict TBlockPlacer::Count(uint32_t message, int64_t frame)
{
    if (frame > blockStart_ + 2 * Block)
        return TFlushVerdict::kStop;
    if (target_.Map == nullptr || IsSystem(message))
        return TFlushVerdict::kKeep;
    if (frame != countedFrame_) {
        countedFrame_ = frame;
        for (auto& keys : endingNow_)
            keys.reset();
    }
    const std::size_t channel = ChannelOf(message);
    const auto key = static_cast<uint8_t>(message >> 8 & 0x7F);
    if (IsNoteEnd(message))
        endingNow_[channel].set(key);
    if (IsNoteStart(message)) {
        const auto group = static_cast<std::size_t>(GroupOf(frame));
        uint8_t& notes = notesInGroup_[channel][group];
        TGroupStart& start = groupStarts_[channel][group];
        if (notes == 0) {
            start = {frame, message, 0, true}; // the speed only once a second note comes
        } else if (start.Shared) {
            if (start.PointsPerFrame == 0)
                start.PointsPerFrame = NotePointsPerFrame(target_, start.Message);
            start.Shared = frame == start.Frame && start.PointsPerFrame > 0 &&
                           NotePointsPerFrame(target_, message) == start.PointsPerFrame;
        }
        notes = static_cast<uint8_t>(std::min(notes + 1, 255));
        // Only one the placement may apply in this block (a later one is
        // counted again then); with no room left the note-off keeps its
        // boundary and the note waits for it.
        if (endingNow_[channel].test(key) && frame < blockStart_ + 2 * Block &&
            restrikeCount_ < restrikes_.size())
            restrikes_[restrikeCount_++] = {frame, static_cast<uint8_t>(channel), key};
    }
    return TFlushVerdict::kKeep;
}

bool TBlockPlacer::Restruck(uint32_t message, int64_t frame) const
{
    for (std::size_t i = 0; i < restrikeCount_; ++i)
        if (restrikes_[i].Frame == frame && restrikes_[i].Channel == ChannelOf(message) &&
            restrikes_[i].Key == (message >> 8 & 0x7F))
            return true;
    return false;
}

// Whether the message is applied before this block, where a note starts in
// its sample (`offset`), and whether that is late (`late`): with pads,
// after the first block boundary at or after its frame (a note held behind
// its channel's note-off may wait for that boundary, as FluidSynth's own
// player would put it); without, after the block of its frame.
bool TBlockPlacer::Decide(uint32_t message, int64_t frame, float& offset, bool& late) const
{
    const int64_t wait = frame - blockStart_;
    if (target_.Map == nullptr || IsSystem(message)) {
        late = wait < 0;
        offset = target_.Map == nullptr ? 0.0f : static_cast<float>(SoundFontPadPoints);
        return wait < Block;
    }
    late = wait <= -Block;
    if (IsNoteEnd(message))
        return wait <= 0 || Restruck(message, frame);
    if (!IsNoteStart(message))
        return wait < 2 * Block; // with the notes it comes before
    const auto group = static_cast<std::size_t>(GroupOf(frame));
    if (notesInGroup_[ChannelOf(message)][group] > 1 && !groupStarts_[ChannelOf(message)][group].Shared) {
        offset = static_cast<float>(SoundFontPadPoints);
        return wait <= 0;
    }
    const double pointsPerFrame = NotePointsPerFrame(target_, message);
    if (wait >= Block && static_cast<double>(wait) * pointsPerFrame > SoundFontPadPoints)
        return false; // the pad cannot hold a block early at this pitch: its own block
    if (wait >= Block && pointsPerFrame <= 0)
        return false;
    offset = PadStartOffset(wait, pointsPerFrame);
    return wait < 2 * Block;
}

TFlushVerdict TBlockPlacer::Place(uint32_t message, int64_t frame)
{
    if (frame >= blockStart_ + 2 * Block)
        return TFlushVerdict::kStop; // nothing goes more than a block early
    float offset = 0;
    bool late = false;
    if (waits_.Behind(message) || !Decide(message, frame, offset, late)) {
        waits_.Hold(message);
        return TFlushVerdict::kKeep;
    }
    if (IsNoteStart(message)) {
        // One offset per channel and block: a note that would move another
        // one's start waits for the next block.
        const std::size_t channel = ChannelOf(message);
        if (offsetUsed_[channel] && offsetSet_[channel] != offset) {
            waits_.Hold(message);
            return TFlushVerdict::kKeep;
        }
        offsetUsed_[channel] = true;
        offsetSet_[channel] = offset;
        fluid_synth_set_gen(target_.Synth, static_cast<int>(channel), GEN_STARTADDROFS, offset);
        noteStarted_ = true;
    }
    SendShortToSynth(target_.Synth, message);
    if (late)
        ++late_;
    return TFlushVerdict::kApply;
}
