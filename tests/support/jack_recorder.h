// A JACK client with one MIDI input port that records every message arriving
// there with its frame: what the port tests and the port benchmark listen
// with. The process callback hands the messages to a lock-free ring; Take
// collects them on any other thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "timing/lock_free_ring.h"
#include "timing/timed_queue.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

class TJackRecorder {
public:
    struct TEvent {
        uint32_t Frame = 0; // the server's frame counter (it wraps after a day)
        uint8_t Size = 0;   // bytes of the message, 1 to 3 kept
        uint8_t Bytes[3] = {0, 0, 0};
        uint32_t Overruns = 0; // the server's overruns before it arrived
    };

    TJackRecorder();
    ~TJackRecorder();
    TJackRecorder(const TJackRecorder&) = delete;
    TJackRecorder& operator=(const TJackRecorder&) = delete;

    // Opens the client (named clientName, or as the server renames it) with
    // its port "in", and starts recording. False, with the reason, when no
    // server answers.
    bool Open(const std::string& clientName, std::string& error);
    void Close();

    // The port's full name, "client:in".
    std::string PortName() const;
    uint32_t SampleRate() const { return sampleRate_; }
    uint32_t PeriodFrames() const;
    // Appends what arrived since the last call.
    void Take(std::vector<TEvent>& events);
    // Messages that did not fit into the ring.
    uint64_t Lost() const { return lost_.load(); }
    // The server's overruns (cycles it missed) since Open: its frames then
    // no longer keep time with the clock.
    uint64_t Overruns() const { return overruns_.load(); }

private:
    static int Process(uint32_t frames, void* self);
    static int Overrun(void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    uint32_t sampleRate_ = 0;
    // A message as a short message (bytes in the low three bytes, its size in
    // the top one) with its frame in the low half of the time field and the
    // overruns so far in the high half.
    static constexpr std::size_t RingCapacity = std::size_t{1} << 16;
    // On the heap: a megabyte.
    std::unique_ptr<TSpscRing<TTimedMessage, RingCapacity>> ring_;
    std::atomic<uint64_t> lost_{0};
    std::atomic<uint64_t> overruns_{0};
};
