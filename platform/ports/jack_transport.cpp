// The JACK transport through the program's own JACK client: leading it as the
// timebase master, and looking at it to follow another master.
#include <jack/jack.h>
#include <jack/transport.h>

#include <cmath>

#include "jack_midi_port.h"

namespace {

constexpr double TicksPerBeat = 1920.0;
constexpr float BeatType = 4.0F;

} // namespace

bool TJackMidiPort::TakeTimebaseLocked()
{
    if (client_ == nullptr || gone_.load())
        return false;
    // Conditional: a master that another program made stays master.
    return jack_set_timebase_callback(
               client_, 1,
               [](jack_transport_state_t state, jack_nframes_t frames, jack_position_t* position,
                  int newPosition,
                  void* self) { Timebase(static_cast<int>(state), frames, position, newPosition, self); },
               this) == 0;
}

bool TJackMidiPort::Lead(bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!on) {
        if (leading_.exchange(false) && client_ != nullptr && !gone_.load())
            jack_release_timebase(client_);
        return true;
    }
    if (leading_.load())
        return true;
    leading_.store(true);
    if (!TakeTimebaseLocked()) {
        leading_.store(false);
        return false;
    }
    return true;
}

void TJackMidiPort::SetLeadTempo(double bpm, int32_t beatsPerBar)
{
    leadMilliBpm_.store(std::llround(bpm * 1000.0));
    leadBeatsPerBar_.store(beatsPerBar > 0 ? beatsPerBar : 4);
}

void TJackMidiPort::Roll(bool rolling)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (client_ == nullptr || gone_.load())
        return;
    if (rolling) {
        jack_transport_locate(client_, 0);
        jack_transport_start(client_);
    } else {
        jack_transport_stop(client_);
    }
}

TTransportLook TJackMidiPort::LookAtTransport() const
{
    TTransportLook look;
    std::lock_guard<std::mutex> guard(lock_);
    if (client_ == nullptr || gone_.load())
        return look;
    jack_position_t position{};
    const jack_transport_state_t state = jack_transport_query(client_, &position);
    look.Rolling = state == JackTransportRolling || state == JackTransportStarting;
    if ((position.valid & JackPositionBBT) != 0 && position.beats_per_minute > 0) {
        look.HasBeats = true;
        look.Bpm = position.beats_per_minute;
        look.Bar = position.bar;
        look.Beat = position.beat;
        look.BeatsPerBar = static_cast<int32_t>(position.beats_per_bar);
    }
    return look;
}

// On the process thread, each cycle while this client is master: the beats
// go on from the last cycle at the tempo of now, so a tempo change bends the
// count instead of moving it; a jump (a locate) counts afresh from frame 0.
void TJackMidiPort::Timebase(int, uint32_t, void* raw, int newPosition, void* self)
{
    auto* me = static_cast<TJackMidiPort*>(self);
    auto* position = static_cast<jack_position_t*>(raw);
    const double bpm = static_cast<double>(me->leadMilliBpm_.load(std::memory_order_relaxed)) / 1000.0;
    const int32_t beatsPerBar = me->leadBeatsPerBar_.load(std::memory_order_relaxed);
    const double beatsPerFrame = bpm / 60.0 / static_cast<double>(position->frame_rate);
    if (newPosition != 0 || position->frame < me->lastFrame_)
        me->beats_ = static_cast<double>(position->frame) * beatsPerFrame;
    else
        me->beats_ += static_cast<double>(position->frame - me->lastFrame_) * beatsPerFrame;
    me->lastFrame_ = position->frame;

    const double wholeBeats = std::floor(me->beats_);
    const auto beatIndex = static_cast<int64_t>(wholeBeats);
    position->valid = JackPositionBBT;
    position->bar = static_cast<int32_t>(beatIndex / beatsPerBar) + 1;
    position->beat = static_cast<int32_t>(beatIndex % beatsPerBar) + 1;
    position->tick = static_cast<int32_t>((me->beats_ - wholeBeats) * TicksPerBeat);
    position->bar_start_tick = static_cast<double>(position->bar - 1) * beatsPerBar * TicksPerBeat;
    position->beats_per_bar = static_cast<float>(beatsPerBar);
    position->beat_type = BeatType;
    position->ticks_per_beat = TicksPerBeat;
    position->beats_per_minute = bpm;
}
