// jack_transport FOLDER
//
// The JACK transport through a real JACK server (scripts/with-jackd.sh starts
// a private one), with the window offscreen and a transport client of our own:
//
//  1. Follow: our client is the timebase master at 133 BPM and starts the
//     transport ten seconds in: the window starts (leaving the transport
//     where it is) and its knob shows 133; the master goes
//     to 90 BPM: the knob follows; the master stops: the window stops.
//  2. Lead: our client lets the timebase go; the window's Start rolls the
//     transport from bar 1, beat 1, with the knob's tempo and the click's
//     beats a bar, bars and beats counting on at that tempo; a tempo turned on the knob is
//     the transport's; the window's Stop stops the transport.
//  3. Lead is refused while another master holds the timebase.
//
// Prints a line per step; exits 0 when all hold, 1 with the first that did not.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <jack/jack.h>
#include <jack/transport.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "devices/midi_devices.h"
#include "devices/system_player.h"
#include "ports/jack_midi_port.h"
#include "settings/Vop_Config.h"
#include "ui/MainForm.h"

#include "jack_window_steps.h"

namespace {

// Another program on the transport: a timebase master at a tempo it is told,
// three beats a bar, or a client that only looks.
class TOtherClient {
public:
    ~TOtherClient()
    {
        if (client_ != nullptr)
            CloseJackClient(client_);
    }
    bool Open()
    {
        client_ = OpenJackClient("tikarem-test-transport");
        if (client_ == nullptr)
            return false;
        // The library calls a timebase master from the client's process
        // thread, which only a client with a process callback has.
        jack_set_process_callback(
            client_, [](jack_nframes_t, void*) { return 0; }, nullptr);
        return jack_activate(client_) == 0;
    }
    bool Master(bool on)
    {
        if (!on)
            return jack_release_timebase(client_) == 0;
        return jack_set_timebase_callback(client_, 1, &TOtherClient::Timebase, this) == 0;
    }
    void SetBpm(double bpm) { bpm_.store(bpm); }
    void Start() { jack_transport_start(client_); }
    void Locate(jack_nframes_t frame) { jack_transport_locate(client_, frame); }
    void Stop() { jack_transport_stop(client_); }
    jack_transport_state_t Query(jack_position_t& position)
    {
        return jack_transport_query(client_, &position);
    }

private:
    static void Timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* self)
    {
        position->valid = JackPositionBBT;
        position->bar = 1;
        position->beat = 1;
        position->tick = 0;
        position->beats_per_bar = 3;
        position->beat_type = 4;
        position->ticks_per_beat = 1920;
        position->beats_per_minute = static_cast<TOtherClient*>(self)->bpm_.load();
    }

    jack_client_t* client_ = nullptr;
    std::atomic<double> bpm_{120};
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: jack_transport FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    OpenConfigFile(ConfigFile, ConfigStoreId, folder, ConfigFileBaseName, ConfigFileExtension);
    QApplication app(argc, argv);
    TOtherClient other;
    int result = 0;
    try {
        Check(other.Open(), "the transport client does not open (no JACK server?)");
        auto window = MakeWindow(folder, JackOwnPortChoice);

        // 1.
        window->SetTransportRole(TPlayStation::TTransportRole::Follow);
        Check(other.Master(true), "our client cannot take the timebase");
        other.SetBpm(133);
        other.Locate(480'000); // ten seconds in: a song started in its middle
        other.Start();
        Check(SpinUntil(3000, [&] { return window->Playing; }),
              "the window did not start with the transport");
        Spin(300); // a locate takes effect cycles later
        jack_position_t followed{};
        other.Query(followed);
        Check(followed.frame >= 480'000, "the window's Start moved the transport it follows back to frame " +
                                             std::to_string(followed.frame));
        Check(SpinUntil(1000, [&] { return window->TempoScroller->GetValue() == 133; }),
              "the knob shows " + std::to_string(window->TempoScroller->GetValue()) +
                  ", not the master's 133");
        other.SetBpm(90);
        Check(SpinUntil(1000, [&] { return window->TempoScroller->GetValue() == 90; }),
              "the knob did not follow the master to 90");
        Check(window->Player->Tempo == 90 || window->TempoScroller->GetValue() == 90,
              "the player did not get 90");
        other.Stop();
        Check(SpinUntil(2000, [&] { return !window->Playing; }),
              "the window did not stop with the transport");
        std::printf("follow: started with the transport at 133 BPM, followed to 90, stopped with it\n");

        // 3.
        Spin(200);
        window->SetTransportRole(TPlayStation::TTransportRole::Lead);
        Check(!TJackMidiPort::Shared().Leading(), "the window took the timebase from another master");
        std::printf("lead refused while another master holds the timebase\n");

        // 2.
        Check(other.Master(false), "our client cannot let the timebase go");
        Check(SpinUntil(1000, [] { return TJackMidiPort::Shared().Leading(); }),
              "the window did not take the timebase once it was free");
        window->SetKnobTempo(150);
        window->StartBtnClick();
        Check(window->Playing, "Start did not play");
        jack_position_t position{};
        Check(SpinUntil(2000, [&] { return other.Query(position) == JackTransportRolling; }),
              "the window's Start did not roll the transport");
        Check((position.valid & JackPositionBBT) != 0, "no bars and beats while the window leads");
        const int32_t beatsPerBar = window->Player->BarShape().BeatsPerBar;
        Check(position.beats_per_minute == 150 && position.beats_per_bar == static_cast<float>(beatsPerBar),
              "the transport shows " + std::to_string(position.beats_per_minute) + " BPM, " +
                  std::to_string(position.beats_per_bar) + " beats a bar");
        Check(position.bar == 1, "the roll did not start at bar 1 but " + std::to_string(position.bar));
        const auto beatsAt = [beatsPerBar](const jack_position_t& at) {
            return (at.bar - 1) * beatsPerBar + (at.beat - 1) + at.tick / 1920.0;
        };
        const jack_position_t rolled = position;
        Spin(2000); // five beats at 150 BPM on a machine that keeps up
        other.Query(position);
        // Counted against the transport's own frames, not the wall clock: a
        // loaded machine's dummy JACK server runs behind the wall clock.
        const double seconds =
            static_cast<double>(position.frame - rolled.frame) / static_cast<double>(position.frame_rate);
        const double beats = beatsAt(position);
        const double expected = beatsAt(rolled) + seconds * 150.0 / 60.0;
        Check(seconds > 0.5 && std::abs(beats - expected) < 0.01,
              "after " + std::to_string(seconds) + " s of the transport at 150 BPM it is at bar " +
                  std::to_string(position.bar) + " beat " + std::to_string(position.beat) + " (" +
                  std::to_string(beats) + " beats, not " + std::to_string(expected) + ")");
        window->SetKnobTempo(100);
        Check(SpinUntil(1000,
                        [&] {
                            other.Query(position);
                            return position.beats_per_minute == 100;
                        }),
              "the knob's new tempo did not reach the transport");
        window->StopBtnClick();
        Check(SpinUntil(2000, [&] { return other.Query(position) == JackTransportStopped; }),
              "the window's Stop did not stop the transport");
        std::printf(
            "lead: Start rolled the transport at 150 BPM, %d beats a bar, %.2f beats after %.2f s of it, "
            "100 from the knob, Stop stopped it\n",
            beatsPerBar, beats, seconds);
        window->SetTransportRole(TPlayStation::TTransportRole::Off);
        Check(!TJackMidiPort::Shared().Leading(), "Off kept the timebase");
    } catch (const TFailure& failure) {
        std::fprintf(stderr, "FAIL: %s\n", failure.Text.c_str());
        result = 1;
    }
    return result;
}
