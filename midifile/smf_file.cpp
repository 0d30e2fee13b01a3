#include "smf_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

extern "C" {
#include <smf.h>
}

namespace {

struct TSmfDelete {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};
using TSmfPtr = std::unique_ptr<smf_t, TSmfDelete>;

std::string SystemReason(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

std::string LowerExtension(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

} // namespace

bool HasSmfExtension(const std::string& name)
{
    const std::string ext = LowerExtension(name);
    return ext == "mid" || ext == "midi" || ext == "smf";
}

bool ParseSmf(const uint8_t* data, std::size_t size, TSmfSong& song, std::string& reason)
{
    // The library tells its findings on the terminal; the caller says what
    // matters to the user.
    static const unsigned handler = g_log_set_handler(
        "libsmf", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    (void)handler;
    song = TSmfSong{};
    if (size > MaxSmfFileBytes) {
        reason = "it is larger than a MIDI file can be here";
        return false;
    }
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        reason = "it is no Standard MIDI File";
        return false;
    }
    // Every chunk must be whole: the library would cut a short one silently.
    for (std::size_t at = 0; at < size;) {
        if (size - at < 8) {
            reason = "it is damaged: it ends inside a chunk";
            return false;
        }
        const uint64_t length = uint64_t{data[at + 4]} << 24 | uint64_t{data[at + 5]} << 16 |
                                uint64_t{data[at + 6]} << 8 | data[at + 7];
        if (length > size - at - 8) {
            reason = "it is damaged: it ends inside a chunk";
            return false;
        }
        at += 8 + length;
    }
    TSmfPtr smf(smf_load_from_memory(data, static_cast<int>(size)));
    if (!smf) {
        reason = "it is damaged or no Standard MIDI File";
        return false;
    }
    if (smf->number_of_tracks < smf->expected_number_of_tracks) {
        reason = "it is damaged: tracks are missing";
        return false;
    }
    song.Format = smf->format;
    song.TicksPerQuarter = smf->ppqn > 0 ? smf->ppqn : 0;
    for (int t = 1; t <= smf->number_of_tracks; ++t) {
        smf_track_t* track = smf_get_track_by_number(smf.get(), t);
        if (!track)
            continue;
        TSmfTrack out;
        for (int e = 1; e <= track->number_of_events; ++e) {
            const smf_event_t* event = smf_track_get_event_by_number(track, e);
            if (!event || !event->midi_buffer || event->midi_buffer_length <= 0)
                continue;
            out.Events.push_back(
                {event->time_pulses,
                 std::vector<uint8_t>(event->midi_buffer, event->midi_buffer + event->midi_buffer_length)});
        }
        song.Tracks.push_back(std::move(out));
    }
    return true;
}

bool ReadSmfFile(const std::string& path, TSmfSong& song, std::string& reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = SystemReason("it cannot be opened");
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = SystemReason("it cannot be read");
            ok = false;
            break;
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > MaxSmfFileBytes)
            break;
    }
    ::close(fd);
    return ok && ParseSmf(bytes.data(), bytes.size(), song, reason);
}

bool WriteSmfFile(const std::string& path, const TSmfSong& song, std::string& reason)
{
    TSmfPtr smf(smf_new());
    if (!smf || smf_set_ppqn(smf.get(), song.TicksPerQuarter) != 0) {
        reason = "the MIDI file cannot be made";
        return false;
    }
    for (const TSmfTrack& source : song.Tracks) {
        smf_track_t* track = smf_track_new();
        if (!track) {
            reason = "the MIDI file cannot be made";
            return false;
        }
        smf_add_track(smf.get(), track);
        int64_t end = 0;
        for (const TSmfEvent& e : source.Events) {
            end = std::max(end, e.Tick);
            if (e.Bytes.size() >= 2 && e.Bytes[0] == 0xFF && e.Bytes[1] == 0x2F)
                continue; // libsmf writes the end of the track itself
            smf_event_t* event = smf_event_new_from_pointer(const_cast<uint8_t*>(e.Bytes.data()),
                                                            static_cast<int>(e.Bytes.size()));
            if (!event) {
                reason = "the MIDI file cannot be made";
                return false;
            }
            smf_track_add_event_pulses(track, event, static_cast<int>(e.Tick));
        }
        if (smf_track_add_eot_pulses(track, static_cast<int>(end)) != 0) {
            reason = "the MIDI file cannot be made";
            return false;
        }
    }
    if (smf_set_format(smf.get(), song.Format) != 0) {
        reason = "the MIDI file cannot be made";
        return false;
    }
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    if (smf_save(smf.get(), temporary.c_str()) != 0) {
        ::unlink(temporary.c_str());
        reason = "cannot write " + temporary;
        return false;
    }
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
        reason = SystemReason("cannot write " + path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
