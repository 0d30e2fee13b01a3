/*
 * Records MIDI arriving at one JACK input port. Open registers port "in", installs Process and
 * Overrun as callbacks with this object as their argument, and activates the client; Close
 * deactivates before closing. Process runs on JACK's thread and packs each event into the
 * single-producer ring, counting what does not fit in lost_. Take unpacks them on the consumer
 * side. The overrun count travels inside each message, so a reader can tell which frames came
 * after a missed cycle.
 */
#include "jack_recorder.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include "ports/jack_midi_port.h"

TJackRecorder::TJackRecorder() : ring_(std::make_unique<TSpscRing<TTimedMessage, RingCapacity>>()) {}

TJackRecorder::~TJackRecorder() { Close(); }

bool TJackRecorder::Open(const std::string& clientName, std::string& error)
{
    // A second Open keeps the first client and reports success.
    if (client_ != nullptr)
        return true;
    client_ = OpenJackClient(clientName.c_str());
    if (client_ == nullptr) {
        error = "no JACK server answers";
        return false;
    }
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    sampleRate_ = jack_get_sample_rate(client_);
    if (port_ == nullptr || jack_set_process_callback(client_, &TJackRecorder::Process, this) != 0 ||
        jack_set_xrun_callback(client_, &TJackRecorder::Overrun, this) != 0 || jack_activate(client_) != 0) {
        error = "the JACK client does not start";
        // Tears down the half-started client so that a later Open starts from nothing.
        Close();
        return false;
    }
    return true;
}

void TJackRecorder::Close()
{
    if (client_ == nullptr)
        return;
    jack_deactivate(client_);
    CloseJackClient(client_);
    client_ = nullptr;
    port_ = nullptr;
}

std::string TJackRecorder::PortName() const
{
    return port_ != nullptr ? jack_port_name(port_) : std::string();
}

uint32_t TJackRecorder::PeriodFrames() const
{
    return client_ != nullptr ? jack_get_buffer_size(client_) : 0;
}

void TJackRecorder::Take(std::vector<TEvent>& events)
{
    TTimedMessage message;
    while (ring_->Pop(message)) {
        TEvent event;
        event.Frame = static_cast<uint32_t>(message.DueNs);
        // DueNs carries the overruns in its high 32 bits and the frame in its low 32: two overruns
        // at frame 5 arrive as 0x0000000200000005, giving Overruns 2 and Frame 5.
        event.Overruns = static_cast<uint32_t>(static_cast<uint64_t>(message.DueNs) >> 32);
        // The top byte is the size; the message bytes sit below it, first byte lowest. A note-on
        // 0x90 0x3C 0x64 arrives as 0x03643C90.
        event.Size = static_cast<uint8_t>(message.Message >> 24);
        for (int i = 0; i < 3; ++i)
            event.Bytes[i] = static_cast<uint8_t>(message.Message >> (8 * i));
        events.push_back(event);
    }
}

int TJackRecorder::Overrun(void* self)
{
    static_cast<TJackRecorder*>(self)->overruns_.fetch_add(1);
    return 0;
}

int TJackRecorder::Process(uint32_t frames, void* self)
{
    auto* recorder = static_cast<TJackRecorder*>(self);
    void* buffer = jack_port_get_buffer(recorder->port_, frames);
    const jack_nframes_t first = jack_last_frame_time(recorder->client_);
    // Cut to 32 bits so that it fits the high half of the time field.
    const auto overruns = static_cast<uint64_t>(static_cast<uint32_t>(recorder->overruns_.load()));
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
            continue;
        // Longer messages keep only their first three bytes, with the size saturating at 3; empty
        // events and events that cannot be read are skipped.
        const std::size_t size = event.size < 3 ? event.size : 3;
        uint32_t packed = static_cast<uint32_t>(size) << 24;
        for (std::size_t b = 0; b < size; ++b)
            packed |= static_cast<uint32_t>(event.buffer[b]) << (8 * b);
        // The sum wraps in JACK's 32-bit frame type, as the server's own counter does.
        const uint64_t frame = static_cast<uint32_t>(first + event.time);
        if (!recorder->ring_->Push({static_cast<int64_t>(overruns << 32 | frame), packed}))
            recorder->lost_.fetch_add(1);
    }
    return 0;
}
