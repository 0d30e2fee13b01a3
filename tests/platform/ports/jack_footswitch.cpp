// jack_footswitch FOLDER
//
// The footswitch through a real JACK server (scripts/with-jackd.sh starts a
// private one). FOLDER holds the settings file and the click example. A pedal
// client of our own sends into Tikarem:in; the window plays "as patched" to
// a recorder of our own, so Start shows as clicks and Stop as the reset:
//
//  0. Tikarem:in is registered, and not offered as an output.
//  1. Learn Start/Stop: a release is passed over, the next note-on is taken,
//     and that press does not start the play.
//  2. The pedal starts the play (clicks arrive), its release does nothing,
//     the next press stops it (the reset arrives).
//  3. Learn tap tempo on a sustain pedal (controller 64): four presses half
//     a second apart set 120 BPM.
//  4. A learn cancelled (Escape on its message box) keeps the old pedal.
//  5. The pedals are kept in the settings file: a new window starts with them.
//
// Prints a line per step; exits 0 when all hold, 1 with the first that did not.
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/midi_devices.h"
#include "devices/system_player.h"
#include "ports/jack_midi_port.h"
#include "settings/Vop_Config.h"
#include "tests/support/jack_recorder.h"
#include "timing/lock_free_ring.h"
#include "ui/MainForm.h"

#include "jack_window_steps.h"

namespace {

// A JACK client with one MIDI output port "out" that writes the messages it
// is handed at the start of its next cycle, as a pedal's interface would.
class TPedal {
public:
    ~TPedal()
    {
        if (client_ != nullptr)
            CloseJackClient(client_);
    }
    bool Open()
    {
        client_ = OpenJackClient("tikarem-test-pedal");
        if (client_ == nullptr)
            return false;
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &TPedal::Process, this);
        return port_ != nullptr && jack_activate(client_) == 0;
    }
    std::string PortName() const { return jack_port_name(port_); }
    void Send(uint8_t status, uint8_t data1, uint8_t data2)
    {
        ring_.Push(status | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16));
    }

private:
    static int Process(uint32_t frames, void* self)
    {
        auto* me = static_cast<TPedal*>(self);
        void* buffer = jack_port_get_buffer(me->port_, frames);
        jack_midi_clear_buffer(buffer);
        for (uint32_t message = 0; me->ring_.Pop(message);) {
            const jack_midi_data_t bytes[3] = {static_cast<jack_midi_data_t>(message & 0xFF),
                                               static_cast<jack_midi_data_t>((message >> 8) & 0xFF),
                                               static_cast<jack_midi_data_t>((message >> 16) & 0xFF)};
            jack_midi_event_write(buffer, 0, bytes, 3);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    TSpscRing<uint32_t, 64> ring_;
};

std::size_t NoteOns(const std::vector<TJackRecorder::TEvent>& events)
{
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const auto& e) {
        return (e.Bytes[0] & 0xF0) == 0x90 && e.Bytes[2] > 0;
    }));
}

bool HasReset(const std::vector<TJackRecorder::TEvent>& events)
{
    return std::any_of(events.begin(), events.end(),
                       [](const auto& e) { return e.Bytes[0] == 0xBF && e.Bytes[1] == 121; });
}

constexpr TMidiTrigger Kick{TMidiTrigger::TKind::Note, 9, 36};
constexpr TMidiTrigger Sustain{TMidiTrigger::TKind::Controller, 0, 64};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: jack_footswitch FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    OpenConfigFile(ConfigFile, ConfigStoreId, folder, ConfigFileBaseName, ConfigFileExtension);
    QApplication app(argc, argv);
    TPedal pedal;
    TJackRecorder recorder;
    std::string error;
    int result = 0;
    try {
        Check(pedal.Open(), "the pedal client does not open (no JACK server?)");
        Check(recorder.Open("tikarem-test-recorder", error), "the recorder does not open: " + error);
        auto window = MakeWindow(folder, JackOwnPortChoice);
        TJackMidiPort& own = TJackMidiPort::Shared();
        Check(SpinUntil(2000, [&] { return own.InputPortName() == "Tikarem:in"; }),
              "the window did not register Tikarem:in");
        const std::vector<std::string> outputs = MidiOutputNames();
        Check(std::find(outputs.begin(), outputs.end(), "Tikarem:in") == outputs.end(),
              "the own input is offered as an output");
        Check(window->MidiInputState().contains(QStringLiteral("JACK")),
              "the menu's input line does not name JACK: " + window->MidiInputState().toStdString());
        jack_client_t* patchbay = OpenJackClient("tikarem-test-patchbay");
        Check(patchbay != nullptr, "the patchbay client does not open");
        Check(jack_connect(patchbay, pedal.PortName().c_str(), "Tikarem:in") == 0, "cannot patch the pedal");
        Check(jack_connect(patchbay, JackOwnPortChoice, recorder.PortName().c_str()) == 0,
              "cannot patch the recorder");
        CloseJackClient(patchbay);
        std::vector<TJackRecorder::TEvent> events;
        auto collect = [&] {
            recorder.Take(events);
            return events;
        };

        // 1.
        window->LearnFootswitch(TFootswitch::StartStopRole);
        Check(window->LearningFootswitch(), "Learn did not start");
        pedal.Send(0x89, 36, 0);
        pedal.Send(0x99, 36, 0); // a note-on of velocity 0: a release
        Spin(300);
        Check(window->LearningFootswitch(), "a release was taken for the pedal");
        pedal.Send(0x99, 36, 100);
        Check(SpinUntil(2000, [&] { return !window->LearningFootswitch(); }),
              "the pedal's note was not learned");
        Check(window->FootswitchTrigger(TFootswitch::StartStopRole) == Kick, "the wrong note was learned");
        Check(!window->findChild<QMessageBox*>() || !window->findChild<QMessageBox*>()->isVisible(),
              "the learn box stayed open");
        pedal.Send(0x89, 36, 0);
        Spin(300);
        Check(!window->Playing, "the learning press started the play");
        std::printf("learn: a release passed over, note 36 of channel 10 taken, nothing started\n");

        // 2.
        collect();
        events.clear();
        pedal.Send(0x99, 36, 90);
        Check(SpinUntil(2000, [&] { return window->Playing; }), "the pedal did not start the play");
        Check(SpinUntil(3000, [&] { return NoteOns(collect()) >= 2; }), "no clicks after the pedal's Start");
        pedal.Send(0x89, 36, 0);
        Spin(300);
        Check(window->Playing, "the pedal's release stopped the play");
        pedal.Send(0x99, 36, 90);
        Check(SpinUntil(2000, [&] { return !window->Playing; }), "the pedal did not stop the play");
        Check(SpinUntil(2000, [&] { return HasReset(collect()); }), "no reset after the pedal's Stop");
        std::printf("pedal: Start (%zu clicks), release ignored, Stop (the reset)\n", NoteOns(events));

        // 3.
        window->LearnFootswitch(TFootswitch::TapTempoRole);
        pedal.Send(0xB0, 64, 127);
        Check(SpinUntil(2000, [&] { return !window->LearningFootswitch(); }),
              "the sustain pedal was not learned");
        Check(window->FootswitchTrigger(TFootswitch::TapTempoRole) == Sustain,
              "the wrong controller was learned");
        pedal.Send(0xB0, 64, 0);
        Spin(200);
        // The taps' clock, half a second on at every tap.
        window->NowMs = [now = int64_t{0}]() mutable { return now += 500; };
        window->SetKnobTempo(77);
        for (int tap = 0; tap < 4; ++tap) {
            pedal.Send(0xB0, 64, 127);
            pedal.Send(0xB0, 64, 127); // a pedal that repeats while held taps once
            Spin(150);
            pedal.Send(0xB0, 64, 0);
            Spin(150);
        }
        Check(window->TempoScroller->GetValue() == 120,
              "four taps half a second apart set " + std::to_string(window->TempoScroller->GetValue()) +
                  " BPM");
        Check(!window->Playing, "a tap started the play");
        std::printf("tap tempo: controller 64 learned, four presses set 120 BPM\n");

        // 4.
        window->LearnFootswitch(TFootswitch::StartStopRole);
        auto* box = window->findChild<QMessageBox*>();
        Check(box != nullptr && box->isVisible(), "no learn box");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
        Check(SpinUntil(1000, [&] { return !window->LearningFootswitch(); }), "Escape did not end the learn");
        pedal.Send(0x90, 60, 100);
        Spin(300);
        Check(window->FootswitchTrigger(TFootswitch::StartStopRole) == Kick,
              "a cancelled learn changed the pedal");
        Check(!window->Playing, "a note after the cancelled learn started the play");
        std::printf("cancel: Escape keeps note 36, a later note does nothing\n");

        // 5.
        window->SaveSettingsNow();
        window.reset();
        ConfigFile.reset();
        OpenConfigFile(ConfigFile, ConfigStoreId, folder, ConfigFileBaseName, ConfigFileExtension);
        window = MakeWindow(folder, JackOwnPortChoice);
        Check(window->FootswitchTrigger(TFootswitch::StartStopRole) == Kick &&
                  window->FootswitchTrigger(TFootswitch::TapTempoRole) == Sustain,
              "the pedals were not kept in the settings");
        pedal.Send(0x99, 36, 90);
        Check(SpinUntil(2000, [&] { return window->Playing; }), "the kept pedal did not start a new window");
        window->StopBtnClick();
        std::printf("settings: both pedals kept, the new window starts with the pedal\n");
    } catch (const TFailure& failure) {
        std::fprintf(stderr, "FAIL: %s\n", failure.Text.c_str());
        result = 1;
    }
    recorder.Close();
    return result;
}
