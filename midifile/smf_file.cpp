/*
 * Turns Standard MIDI File bytes into a TSmfSong and a TSmfSong back into a file, using libsmf.
 * ParseSmf checks the header and every chunk itself, walking each track's events with
 * TrackIsWellFormed. Only then does it hand the bytes to the library, and it copies each event's
 * tick and complete message into the song. ReadSmfFile reads the whole file and passes it to
 * ParseSmf. WriteSmfFile builds a library song from the tracks, saves it beside the target and
 * renames it over the target. Every failure returns false with a reason sentence.
 */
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

// Lets unique_ptr free a library song with smf_delete, so each early return in ParseSmf and
// WriteSmfFile releases it.
struct TSmfDelete {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};
using TSmfPtr = std::unique_ptr<smf_t, TSmfDelete>;

// Reads errno at the moment of the call, so it must come straight after the failing system call.
std::string SystemReason(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

// Reads a variable-length number of at most four bytes; false when it runs
// past `end` or goes on longer.
bool ReadVarLength(const uint8_t* data, std::size_t& at, std::size_t end, uint32_t& value)
{
    // Seven bits per byte, high bit meaning more follows: 0x81 0x00 gives 1 << 7 | 0 = 128.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end)
            return false;
        const uint8_t b = data[at++];
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    // A fourth byte that still has its high bit set would make a fifth byte, which is more than
    // the format allows.
    return false;
}

// Whether a track chunk's events are well formed: deltas, statuses (running
// status only after a channel message), data bytes below 128, meta and SysEx
// lengths inside the chunk, nothing after the end of the track. The library
// stops the program with an assertion on some malformed events, so none
// reaches it.
bool TrackIsWellFormed(const uint8_t* data, std::size_t at, std::size_t end)
{
    // Zero means there is no channel status to repeat yet. Meta and SysEx events set it back to
    // zero, so a data byte right after them is refused.
    uint8_t running = 0;
    while (at < end) {
        uint32_t delta = 0;
        // A delta must be followed by at least one status or data byte.
        if (!ReadVarLength(data, at, end, delta) || at >= end)
            return false;
        uint8_t status = data[at];
        if (status >= 0x80)
            ++at;
        else if (running == 0)
            return false;
        else
            status = running;
        if (status == 0xFF || status == 0xF0 || status == 0xF7) {
            if (status == 0xFF && at++ >= end)
                return false;
            const bool endOfTrack = status == 0xFF && data[at - 1] == 0x2F;
            uint32_t length = 0;
            // Here at <= end, so end - at cannot wrap. A length larger than what is left in the
            // chunk fails.
            if (!ReadVarLength(data, at, end, length) || length > end - at)
                return false;
            // An empty SysEx makes an event of no bytes, and an escape (F7)
            // hands its bytes on as a message of their own: the library
            // asserts against both when they are not well formed.
            if ((status == 0xF0 && length == 0) || status == 0xF7)
                return false;
            at += length;
            running = 0;
            // The end of track must be the chunk's last byte. Anything after it makes the track
            // malformed.
            if (endOfTrack)
                return at == end;
            continue;
        }
        // F0, F7 and FF were handled above, so this refuses the system statuses F1 to FE.
        if (status > 0xF0)
            return false;
        running = status;
        const int kind = status & 0xF0;
        // Program change (C0) and channel pressure (D0) carry one data byte, and the other channel
        // messages carry two. For example, 90 3C 64 reads two data bytes.
        const std::size_t dataBytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        if (end - at < dataBytes)
            return false;
        for (std::size_t i = 0; i < dataBytes; ++i)
            if (data[at++] & 0x80)
                return false;
    }
    // The events ran out without an FF 2F.
    return false; // no end of track
}

// Returns the ASCII-lowercased text after the last dot, or empty when a slash follows that dot.
// "Song.MID" gives "mid", and "dir.v2/song" gives "".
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
    // Reset first, so a failed parse leaves an empty song rather than a partial one.
    song = TSmfSong{};
    if (size > MaxSmfFileBytes) {
        reason = "it is larger than a MIDI file can be here";
        return false;
    }
    // 14 bytes is the 8-byte chunk header plus the 6-byte header body.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        reason = "it is no Standard MIDI File";
        return false;
    }
    // The header and the chunks are checked here: the library leaks on a
    // header it refuses, cuts a short chunk silently and counts the tracks
    // it found as the tracks promised.
    auto word = [data](std::size_t at) { return static_cast<unsigned>(data[at] << 8 | data[at + 1]); };
    // The big-endian length from bytes 4 to 7 of the chunk at `at`, widened to 64 bits so that 8 +
    // length cannot overflow.
    auto chunkLength = [data](std::size_t at) {
        return uint64_t{data[at + 4]} << 24 | uint64_t{data[at + 5]} << 16 | uint64_t{data[at + 6]} << 8 |
               data[at + 7];
    };
    if (chunkLength(0) != 6) {
        reason = "it is damaged: its header has the wrong length";
        return false;
    }
    const unsigned format = word(8), tracks = word(10);
    if (format > 2 || tracks == 0) {
        reason = "it is damaged: its header names no tracks or an unknown format";
        return false;
    }
    if (format == 2) {
        reason = "it holds independent patterns (format 2), which cannot become one example";
        return false;
    }
    // A division with its top bit set counts SMPTE frames. A division of zero ticks per quarter is
    // refused as well.
    if ((data[12] & 0x80) != 0 || word(12) == 0) {
        reason = "it counts time in SMPTE frames, not in beats";
        return false;
    }
    unsigned trackChunks = 0;
    // Walks every chunk. Unknown chunk types are skipped by their length, and only MTrk chunks are
    // checked and counted.
    for (std::size_t at = 0; at < size;) {
        // Checking size - at < 8 first guards the read of the chunk header. Comparing the length
        // with what remains keeps at + 8 + length within size.
        if (size - at < 8 || chunkLength(at) > size - at - 8) {
            reason = "it is damaged: it ends inside a chunk";
            return false;
        }
        if (std::memcmp(data + at, "MTrk", 4) == 0) {
            if (!TrackIsWellFormed(data, at + 8, at + 8 + chunkLength(at))) {
                reason =
                    "it is damaged: track " + std::to_string(trackChunks + 1) + " holds malformed events";
                return false;
            }
            ++trackChunks;
        }
        at += 8 + chunkLength(at);
    }
    // More track chunks than the header promises pass this check; fewer fail.
    if (trackChunks < tracks) {
        reason = "it is damaged: tracks are missing";
        return false;
    }
    // The cast to int holds because size was already limited to MaxSmfFileBytes (16 MiB).
    TSmfPtr smf(smf_load_from_memory(data, static_cast<int>(size)));
    if (!smf) {
        reason = "it is damaged or no Standard MIDI File";
        return false;
    }
    // Catches the library reading fewer tracks than the header promises.
    if (smf->number_of_tracks < static_cast<int>(tracks)) {
        reason = "it is damaged: a track cannot be read";
        return false;
    }
    song.Format = smf->format;
    // A non-positive division is stored as 0, which TSmfSong reads as SMPTE time.
    song.TicksPerQuarter = smf->ppqn > 0 ? smf->ppqn : 0;
    // The library numbers tracks and events from 1. Each track it returns is pushed even when it
    // has no events left.
    for (int t = 1; t <= smf->number_of_tracks; ++t) {
        smf_track_t* track = smf_get_track_by_number(smf.get(), t);
        if (!track)
            continue;
        TSmfTrack out;
        for (int e = 1; e <= track->number_of_events; ++e) {
            const smf_event_t* event = smf_track_get_event_by_number(track, e);
            // Events without message bytes are skipped.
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
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer.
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
        // A read interrupted by a signal is simply tried again.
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
        // Reading stops just past the limit, at most 16 MiB plus one 64 KiB buffer. ParseSmf then
        // refuses the bytes with its size reason.
        if (bytes.size() > MaxSmfFileBytes)
            break;
    }
    ::close(fd);
    // For an empty file, size 0 fails the 14-byte check in ParseSmf before any byte is read.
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
        // Tracks the largest tick, so the end of track comes no earlier than any event even if the
        // ticks are out of order.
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
    // The process id in the name keeps two processes that write the same path from sharing a
    // temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    if (smf_save(smf.get(), temporary.c_str()) != 0) {
        ::unlink(temporary.c_str());
        reason = "cannot write " + temporary;
        return false;
    }
    // The temporary file is reopened and synced so its contents are on disk before the rename
    // replaces the old file.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    // On any failure the temporary file is removed, and the file at `path` stays as it was.
    if (!synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
        reason = SystemReason("cannot write " + path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
