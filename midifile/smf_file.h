// Reading and writing Standard MIDI Files with libsmf. The bytes become a
// TSmfSong and back; what they mean is smf_conversion's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "smf_song.h"

// No MIDI file a musician keeps comes near this size; a larger one is
// refused unread.
inline constexpr uint64_t MaxSmfFileBytes = 16u << 20;

// Parses a file's bytes. False, with the reason, for bytes that are no
// Standard MIDI File.
bool ParseSmf(const uint8_t* data, std::size_t size, TSmfSong& song, std::string& reason);

// Reads a file (at most MaxSmfFileBytes). False, with the reason.
bool ReadSmfFile(const std::string& path, TSmfSong& song, std::string& reason);

// Writes the song to `path` as a whole: a temporary file beside it is
// renamed over it only when it is complete. False, with the reason; the file
// from before then stays.
bool WriteSmfFile(const std::string& path, const TSmfSong& song, std::string& reason);

// Whether a file name has an extension of Standard MIDI Files (.mid, .midi,
// .smf, any case).
bool HasSmfExtension(const std::string& name);
