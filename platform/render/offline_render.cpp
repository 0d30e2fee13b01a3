#include "offline_render.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/recording_output.h"
#include "engine/virtual_timer_service.h"
#include "engine/vop_player.h"
#include "offline_synth.h"
#include "util/Vop_tool.h"

namespace {

// The sample frame nearest to a time in nanoseconds.
int64_t FrameAtNs(int64_t ns)
{
    constexpr int64_t NsPerSecond = 1'000'000'000;
    const int64_t rate = TOfflineSynth::SampleRate;
    return ns / NsPerSecond * rate + (ns % NsPerSecond * rate + NsPerSecond / 2) / NsPerSecond;
}

int64_t FrameAt(int64_t ms) { return FrameAtNs(ms * 1'000'000); }

// Whole milliseconds, rounded up, so that nothing played is cut off.
int64_t CeilMs(int64_t ns) { return ns / 1'000'000 + (ns % 1'000'000 > 0 ? 1 : 0); }

// How many timer steps pass between two words to the progress callback.
constexpr int ProgressEvery = 256;

// The synthesizer's sound, rendered up to each event's frame before the event
// is sent, straight into the WAV file.
class TSoundStream {
public:
    TSoundStream(TOfflineSynth& synth, TWavFile& wav) : synth_(synth), wav_(wav) {}

    void RenderTo(int64_t frame)
    {
        constexpr int64_t Block = 4096;
        while (rendered_ < frame) {
            const int64_t frames = std::min(frame - rendered_, Block);
            samples_.clear();
            synth_.Render(static_cast<std::size_t>(frames), samples_);
            wav_.Append(samples_.data(), samples_.size());
            rendered_ += frames;
        }
    }

    void Play(const TPlayEvent& event)
    {
        if (event.Kind != TPlayEvent::TKind::Midi)
            return;
        // The synthesizer places the message on its frame; the sound up to
        // shortly before that frame can be made already.
        const int64_t frame = FrameAtNs(event.Ns);
        RenderTo(frame - TOfflineSynth::LeadFrames);
        synth_.SendShortAtFrame(event.Message, frame);
    }

private:
    TOfflineSynth& synth_;
    TWavFile& wav_;
    std::vector<int16_t> samples_;
    int64_t rendered_ = 0;
};

} // namespace

int64_t PlayOnVirtualTime(const TRenderRequest& request, const TPlayEventLog::TSink& sink,
                          int64_t expectedEndMs, const TRenderProgress& progress)
{
    TVirtualTimerService timers;
    bool ended = false;
    int64_t endedNs = 0;
    TPlayEventLog log([&timers] { return timers.NowNs(); },
                      [&](const TPlayEvent& event) {
                          sink(event);
                          if (event.Kind == TPlayEvent::TKind::Notify && event.Code == PN_END && !ended) {
                              ended = true;
                              endedNs = event.Ns;
                          }
                      });
    // The player's output: every short message sent while open, at its
    // virtual time. The reset at Stop is no event.
    TVop_Player player(timers, [&log](int32_t) {
        return std::make_unique<TRecordingOutput>(TRecordingOutput::TClock{}, log.Listener());
    });
    player.SetNotifyWindow(&log);
    player.Practice = request.Practice;
    player.SetMixer(request.Mixer);

    TPlayStart start = TPlayStart::Started;
    try {
        start = LoadAndStartPlay(player, request.File, request.Play);
    } catch (const EConvertError& e) {
        throw ERenderError(request.File + ": " + e.what());
    }
    if (start == TPlayStart::NoExample)
        throw ERenderError(request.File + ": no example in the file");
    if (start == TPlayStart::NoEvents)
        throw ERenderError(request.File + ": the first example has no events");

    const int64_t limitNs = request.Play.Endless ? request.DurationMs.value_or(0) * 1'000'000 : -1;
    for (int step = 1; !ended; ++step) {
        const int64_t due = timers.NextDueNs();
        if (due < 0 || (limitNs >= 0 && due > limitNs))
            break;
        timers.RunNext();
        if (progress && expectedEndMs > 0 && step % ProgressEvery == 0 &&
            !progress(
                std::min(1.0, static_cast<double>(timers.NowMs()) / static_cast<double>(expectedEndMs)))) {
            player.Stop();
            throw ERenderCancelled();
        }
    }
    const int64_t endMs = ended                  ? CeilMs(endedNs)
                          : request.Play.Endless ? request.DurationMs.value_or(0)
                                                 : CeilMs(timers.NowNs());
    player.Stop();
    // An output that failed on the timing thread (a file that could not be
    // written) ended the play early.
    if (const std::string error = player.PlayError(); !error.empty())
        throw ERenderError("the play stopped: " + error);
    return endMs;
}

void RenderWav(const TRenderRequest& request, const std::string& wavPath, const TRenderProgress& progress)
{
    std::string error;
    const std::unique_ptr<TOfflineSynth> synth = TOfflineSynth::Create(error, request.SoundFont);
    if (!synth)
        throw ERenderError(error.empty() ? "the built-in synthesizer cannot start" : error);
    // Refuses a name that is no file before anything is played.
    TWavFile wav(wavPath, TOfflineSynth::SampleRate);

    // The first play finds where the play ends; the sound follows from a
    // second, identical play.
    const int64_t endMs = PlayOnVirtualTime(request, [](const TPlayEvent&) {});
    const int64_t frames = FrameAt(endMs + RenderTailMs);
    if (static_cast<uint64_t>(frames) > TWavFile::MaxFrames)
        throw ERenderError("the sound is too long for a WAV file (" + std::to_string(endMs + RenderTailMs) +
                           " ms; a WAV file holds at most " +
                           std::to_string(TWavFile::MaxFrames * 1000 / TOfflineSynth::SampleRate) + " ms)");
    wav.DeclareFrames(static_cast<uint64_t>(frames));
    TSoundStream sound(*synth, wav);
    if (PlayOnVirtualTime(
            request, [&sound](const TPlayEvent& event) { sound.Play(event); }, endMs, progress) != endMs)
        throw ERenderError(request.File + ": the file changed while it was rendered");
    sound.RenderTo(frames);
    if (progress && !progress(1.0))
        throw ERenderCancelled();
    wav.Finish();
}
