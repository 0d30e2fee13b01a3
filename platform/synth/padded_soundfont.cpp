/*
 * Presents each plain SF2 file to FluidSynth as a virtual image in which the points of every
 * in-range, non-ROM sample are preceded by SoundFontPadPoints zeros, and records per-preset pitch
 * data for the padded font. Open parses the RIFF chunks with ReadChunks, reads the sdta and pdta
 * lists, and rewrites the sample headers in memory. It then lays the image out as segments (file
 * ranges, zeros, owned bytes), which Read stitches together on demand. The loader's open callback
 * stores each image's pitch map in a process-wide registry keyed by path, and
 * PaddedSoundFontPitchMap finds it there after a load. CheckSoundFontFile validates a raw file
 * separately with the same chunk parsing.
 */
#include "padded_soundfont.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// SoundFont 2 generator numbers that set a zone's pitch and range.
enum : uint16_t {
    GenInstrument = 41,
    GenKeyRange = 43,
    GenVelRange = 44,
    GenKeyNumber = 46,
    GenCoarseTune = 51,
    GenFineTune = 52,
    GenSampleId = 53,
    GenScaleTuning = 56,
    GenOverridingRootKey = 58,
};

// Sizes of the SF2 pdta records. Every list ends with a terminal record, so the loops below stop
// at count - 1 and read the next record's index as the end of the current range.
constexpr std::size_t PresetHeaderSize = 38;
constexpr std::size_t BagSize = 4;
constexpr std::size_t GenSize = 4;
constexpr std::size_t InstrumentHeaderSize = 22;
constexpr std::size_t SampleHeaderSize = 46;
// Sample-type bit marking a ROM sample; such samples are neither padded nor checked.
constexpr uint16_t RomSample = 0x8000;
// A sample stored compressed (Ogg Vorbis in version 3 files): its start and
// end count bytes of the compressed stream, not points.
constexpr uint16_t CompressedSample = 0x10;

// Little-endian read: bytes 0x34, 0x12 give 0x1234.
uint16_t U16(const char* p)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

uint32_t U32(const char* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// Little-endian write of the four bytes of `value`, the inverse of U32.
void PutU32(char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>(value >> (8 * i));
}

// Eight-byte RIFF chunk header: the four-byte id, then the size. resize() zero-fills before the
// size is written over those bytes.
std::string ChunkHeader(const char* id, uint32_t size)
{
    std::string header(id, 4);
    header.resize(8);
    PutU32(header.data() + 4, size);
    return header;
}

// Succeeds only when all `count` bytes are read, so a short read at the end of the file counts as
// failure.
bool ReadAt(std::FILE* file, int64_t offset, void* buffer, std::size_t count)
{
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(buffer, 1, count, file) == count;
}

struct TChunk {
    char Id[4] = {};
    int64_t Offset = 0; // of the body
    uint32_t Size = 0;
};

// A header whose id has any non-printable byte is taken for data, not a chunk; the pad-byte guess
// in ReadChunks depends on this.
bool IsChunkId(const char* id)
{
    return std::all_of(id, id + 4, [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The chunks in [begin, end) of the file. A chunk of odd size is followed
// by a pad byte; some files leave it out (FluidSynth reads them), so the
// next chunk is looked for right after the data when none fits after the
// pad.
bool ReadChunks(std::FILE* file, int64_t begin, int64_t end, std::vector<TChunk>& chunks)
{
    int64_t at = begin;
    // Fewer than 8 bytes left cannot hold a header, so trailing bytes are ignored rather than
    // failing.
    while (at + 8 <= end) {
        char header[8];
        if (!ReadAt(file, at, header, 8) || !IsChunkId(header))
            return false;
        TChunk chunk;
        std::memcpy(chunk.Id, header, 4);
        chunk.Offset = at + 8;
        chunk.Size = U32(header + 4);
        // A chunk running past `end` fails the whole list, because later offsets could not be
        // trusted.
        if (chunk.Offset + chunk.Size > end)
            return false;
        chunks.push_back(chunk);
        at = chunk.Offset + chunk.Size;
        const auto chunkFits = [&](int64_t from) {
            char next[8];
            return from + 8 <= end && ReadAt(file, from, next, 8) && IsChunkId(next) &&
                   from + 8 + U32(next + 4) <= end;
        };
        // The pad is skipped in three cases: it is the list's last byte, a valid header fits after
        // it, or none fits right after the data. Only a header that fits at `at` but not at `at +
        // 1` keeps `at` unpadded. Example: a 5-byte body at 20 ends at 25; a header fitting at 26
        // moves `at` to 26.
        if ((chunk.Size & 1) != 0 && (at + 1 == end || chunkFits(at + 1) || !chunkFits(at)))
            ++at;
    }
    return true;
}

// Opens a regular file for reading without ever blocking on it: a FIFO or
// a device named as a SoundFont would hold the caller for good.
std::FILE* OpenRegularFile(const std::string& path, std::string& error)
{
    // O_NONBLOCK keeps open() from waiting for a FIFO writer before the type is known.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "the file cannot be opened";
        return nullptr;
    }
    struct stat info {};
    // fstat on the descriptor checks the very file that was opened, not whatever the path names
    // later.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        error = "the file cannot be opened";
    }
    return file;
}

bool IsId(const char* id, const char* want) { return std::memcmp(id, want, 4) == 0; }

// One generator list's settings that matter for the pitch.
struct TGenSet {
    bool HasKey = false, HasVel = false;
    uint8_t KeyLo = 0, KeyHi = 127, VelLo = 0, VelHi = 127;
    // Indexed by generator number; generators from 64 on are ignored, apart from the range and
    // link generators handled first.
    bool Has[64] = {};
    int16_t Value[64] = {};
    int Link = -1; // instrument or sample index

    // `link` is the generator that names the next level (instrument for presets, sampleID for
    // instruments). A later generator of the same kind in one list overwrites an earlier one.
    void Apply(uint16_t oper, const char* amount, uint16_t link)
    {
        if (oper == GenKeyRange) {
            HasKey = true;
            KeyLo = static_cast<uint8_t>(amount[0]);
            KeyHi = static_cast<uint8_t>(amount[1]);
        } else if (oper == GenVelRange) {
            HasVel = true;
            VelLo = static_cast<uint8_t>(amount[0]);
            VelHi = static_cast<uint8_t>(amount[1]);
        } else if (oper == link) {
            Link = U16(amount);
        } else if (oper < 64) {
            Has[oper] = true;
            Value[oper] = static_cast<int16_t>(U16(amount));
        }
    }
    // This zone's value, else the global zone's, else `fallback`.
    double Get(const TGenSet& global, uint16_t oper, double fallback) const
    {
        if (Has[oper])
            return Value[oper];
        return global.Has[oper] ? global.Value[oper] : fallback;
    }
};

struct TPdta {
    std::string Phdr, Pbag, Pgen, Inst, Ibag, Igen, Shdr;
};

// The zones of a bag range [first, last) of a preset or instrument: the
// global zone (first, when it links nothing) and the linked ones.
void ReadZones(const std::string& bags, const std::string& gens, std::size_t first, std::size_t last,
               uint16_t link, TGenSet& global, std::vector<TGenSet>& zones)
{
    const std::size_t bagCount = bags.size() / BagSize;
    const std::size_t genCount = gens.size() / GenSize;
    // bag + 1 < bagCount because each bag's generators end where the next bag's begin, so the
    // terminal bag must exist.
    for (std::size_t bag = first; bag < last && bag + 1 < bagCount; ++bag) {
        const std::size_t genFirst = U16(bags.data() + bag * BagSize);
        const std::size_t genLast = std::min<std::size_t>(U16(bags.data() + (bag + 1) * BagSize), genCount);
        TGenSet set;
        for (std::size_t g = genFirst; g < genLast; ++g) {
            const char* record = gens.data() + g * GenSize;
            set.Apply(U16(record), record + 2, link);
        }
        // A zone without a link becomes the global zone only when it is the first bag; any later
        // one is dropped. A linked first bag is an ordinary zone, and `global` keeps its defaults.
        if (set.Link >= 0)
            zones.push_back(set);
        else if (bag == first)
            global = set;
    }
}

std::vector<TPresetPitch> ReadPitches(const TPdta& pdta)
{
    std::vector<TPresetPitch> presets;
    const std::size_t presetCount = pdta.Phdr.size() / PresetHeaderSize;
    const std::size_t instCount = pdta.Inst.size() / InstrumentHeaderSize;
    const std::size_t sampleCount = pdta.Shdr.size() / SampleHeaderSize;
    // Header offsets: 20 program, 22 bank, 24 first bag. The following header's bag index bounds
    // this preset's bags, which is why the last (terminal) preset is not read itself.
    for (std::size_t p = 0; p + 1 < presetCount; ++p) {
        const char* header = pdta.Phdr.data() + p * PresetHeaderSize;
        TPresetPitch preset;
        preset.Program = U16(header + 20);
        preset.Bank = U16(header + 22);
        TGenSet presetGlobal;
        std::vector<TGenSet> presetZones;
        ReadZones(pdta.Pbag, pdta.Pgen, U16(header + 24), U16(header + PresetHeaderSize + 24), GenInstrument,
                  presetGlobal, presetZones);
        for (const TGenSet& pz : presetZones) {
            // A link to the terminal instrument or beyond is skipped, which also keeps `inst +
            // InstrumentHeaderSize` within the list.
            if (static_cast<std::size_t>(pz.Link) + 1 >= instCount)
                continue;
            const char* inst = pdta.Inst.data() + static_cast<std::size_t>(pz.Link) * InstrumentHeaderSize;
            TGenSet instGlobal;
            std::vector<TGenSet> instZones;
            ReadZones(pdta.Ibag, pdta.Igen, U16(inst + 20), U16(inst + InstrumentHeaderSize + 20),
                      GenSampleId, instGlobal, instZones);
            // Ranges come from the zone itself, else from its level's global zone, else the
            // defaults of 0..127.
            const TGenSet& pKeys = pz.HasKey ? pz : presetGlobal;
            const TGenSet& pVels = pz.HasVel ? pz : presetGlobal;
            for (const TGenSet& iz : instZones) {
                if (static_cast<std::size_t>(iz.Link) + 1 >= sampleCount)
                    continue;
                const char* sample = pdta.Shdr.data() + static_cast<std::size_t>(iz.Link) * SampleHeaderSize;
                const TGenSet& iKeys = iz.HasKey ? iz : instGlobal;
                const TGenSet& iVels = iz.HasVel ? iz : instGlobal;
                TZonePitch zone;
                // The preset and instrument ranges intersect. Example: preset keys 36..60 and
                // instrument keys 48..72 give 48..60; disjoint ranges give an empty zone, which is
                // skipped.
                zone.KeyLo = std::max(pKeys.KeyLo, iKeys.KeyLo);
                zone.KeyHi = std::min(pKeys.KeyHi, iKeys.KeyHi);
                zone.VelLo = std::max(pVels.VelLo, iVels.VelLo);
                zone.VelHi = std::min(pVels.VelHi, iVels.VelHi);
                if (zone.KeyLo > zone.KeyHi || zone.VelLo > zone.VelHi)
                    continue;
                // Sample header offsets: 36 sample rate, 40 original pitch, 41 signed pitch
                // correction in cents.
                zone.SampleRate = static_cast<int>(U32(sample + 36));
                const int origPitch = static_cast<uint8_t>(sample[40]);
                zone.Correction = static_cast<int8_t>(sample[41]);
                const double root = iz.Get(instGlobal, GenOverridingRootKey, -1);
                // An overriding root key wins; otherwise the sample's original pitch is used, with
                // values above 127 read as 60.
                zone.RootKey = root >= 0 ? static_cast<int>(root) : (origPitch > 127 ? 60 : origPitch);
                zone.KeyNumber = static_cast<int>(iz.Get(instGlobal, GenKeyNumber, -1));
                zone.CoarseTune =
                    iz.Get(instGlobal, GenCoarseTune, 0) + pz.Get(presetGlobal, GenCoarseTune, 0);
                zone.FineTune = iz.Get(instGlobal, GenFineTune, 0) + pz.Get(presetGlobal, GenFineTune, 0);
                // The instrument's scale tuning defaults to 100 cents per key, and the preset adds
                // an offset defaulting to 0. The coarse and fine tunings likewise add both levels.
                zone.ScaleTuning =
                    iz.Get(instGlobal, GenScaleTuning, 100) + pz.Get(presetGlobal, GenScaleTuning, 0);
                // A zone with a zero or negative rate is dropped, because its points-per-frame
                // value would be 0 or meaningless.
                if (zone.SampleRate > 0)
                    preset.Zones.push_back(zone);
            }
        }
        // A preset with no usable zones is still kept, so a lookup for it finds it and yields 0.
        presets.push_back(std::move(preset));
    }
    return presets;
}

struct TRegistry {
    std::mutex Lock;
    // Raw pointers handed out by PaddedSoundFontPitchMap. KeptAlive owns the maps, so these
    // pointers stay valid after their images close.
    std::map<std::string, const TSoundFontPitchMap*> ByPath;
    // Only grows: each successful open appends its map and nothing removes one.
    std::vector<std::shared_ptr<const TSoundFontPitchMap>> KeptAlive;
};

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

// FluidSynth's file callbacks over a padded image.
struct THandle {
    std::unique_ptr<TPaddedSoundFontFile> Image;
    int64_t Position = 0;
};

// FluidSynth's open callback. Null makes FluidSynth try the next loader with the original file.
void* OpenPadded(const char* filename)
{
    std::string error;
    const std::string path = filename ? filename : "";
    auto image = TPaddedSoundFontFile::Open(path, error);
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    if (!image) {
        // Drops any map from an earlier load of the same path, so that the unpadded font is not
        // described by a padded pitch map.
        registry.ByPath.erase(path); // the next loader takes it, unpadded
        return nullptr;
    }
    registry.KeptAlive.push_back(image->PitchMap());
    registry.ByPath[path] = image->PitchMap().get();
    return new THandle{std::move(image), 0};
}

// The position advances only when the whole count was read.
int ReadPadded(void* buffer, fluid_long_long_t count, void* handle)
{
    auto* h = static_cast<THandle*>(handle);
    if (count < 0 || !h->Image->Read(h->Position, buffer, count))
        return FLUID_FAILED;
    h->Position += count;
    return FLUID_OK;
}

int SeekPadded(void* handle, fluid_long_long_t offset, int origin)
{
    auto* h = static_cast<THandle*>(handle);
    int64_t base = 0;
    if (origin == SEEK_CUR)
        base = h->Position;
    else if (origin == SEEK_END)
        base = h->Image->Size();
    else if (origin != SEEK_SET)
        return FLUID_FAILED;
    // Seeking exactly to the end is allowed; a negative position or one past the end is rejected.
    const int64_t position = base + offset;
    if (position < 0 || position > h->Image->Size())
        return FLUID_FAILED;
    h->Position = position;
    return FLUID_OK;
}

fluid_long_long_t TellPadded(void* handle) { return static_cast<THandle*>(handle)->Position; }

int ClosePadded(void* handle)
{
    // Deleting the handle destroys the image, whose destructor closes the file.
    delete static_cast<THandle*>(handle);
    return FLUID_OK;
}

} // namespace

double TZonePitch::PointsPerFrame(int key, int outputRate) const
{
    // A zone with a fixed key number plays at that key whatever key was struck.
    const int played = KeyNumber >= 0 ? KeyNumber : key;
    // FluidSynth's pitch: the scale tuning from the root, then the tuning.
    const double rootCents = RootKey * 100.0 - Correction;
    // Subtracting the correction from the root raises the pitch for a positive correction.
    // Example: root 60, correction 0, scale 100, key 72, no tuning gives 1200 cents; at 44100 Hz
    // for both rates the result is 2.0.
    const double cents = ScaleTuning * (played - rootCents / 100.0) + CoarseTune * 100.0 + FineTune;
    return std::exp2(cents / 1200.0) * SampleRate / outputRate;
}

TSoundFontPitchMap::TSoundFontPitchMap(std::vector<TPresetPitch> presets) : presets_(std::move(presets))
{
    // A stable sort keeps the file order among presets sharing a bank and program, so lower_bound
    // finds the first one in the file.
    std::stable_sort(presets_.begin(), presets_.end(), [](const TPresetPitch& a, const TPresetPitch& b) {
        return a.Bank != b.Bank ? a.Bank < b.Bank : a.Program < b.Program;
    });
}

double TSoundFontPitchMap::PointsPerFrame(int bank, int program, int key, int velocity, int outputRate) const
{
    const auto it =
        std::lower_bound(presets_.begin(), presets_.end(), std::make_pair(bank, program),
                         [](const TPresetPitch& p, const std::pair<int, int>& want) {
                             return p.Bank != want.first ? p.Bank < want.first : p.Program < want.second;
                         });
    if (it == presets_.end() || it->Bank != bank || it->Program != program)
        return 0;
    // Zones are tried in preset-zone order, then instrument-zone order, and the first one covering
    // key and velocity decides.
    for (const TZonePitch& zone : it->Zones)
        if (key >= zone.KeyLo && key <= zone.KeyHi && velocity >= zone.VelLo && velocity <= zone.VelHi)
            return zone.PointsPerFrame(key, outputRate);
    return 0;
}

TPaddedSoundFontFile::~TPaddedSoundFontFile()
{
    // file_ is null when OpenRegularFile failed inside Open.
    if (file_)
        std::fclose(file_);
}

void TPaddedSoundFontFile::Add(TSegment segment)
{
    // Empty segments are not stored, so segment starts strictly increase; Read's binary search
    // relies on that.
    if (segment.Length <= 0)
        return;
    // Segments are contiguous: each starts where the image so far ends.
    segment.Start = size_;
    size_ += segment.Length;
    segments_.push_back(segment);
}

void TPaddedSoundFontFile::AddBytes(std::string bytes)
{
    TSegment segment;
    segment.Kind = TSegment::TKind::Bytes;
    segment.Length = static_cast<int64_t>(bytes.size());
    // Segments refer to their bytes by index, which stays valid as bytes_ grows, unlike a pointer
    // into it.
    segment.BytesIndex = bytes_.size();
    bytes_.push_back(std::move(bytes));
    Add(segment);
}

void TPaddedSoundFontFile::AddFile(int64_t offset, int64_t length)
{
    TSegment segment;
    segment.Kind = TSegment::TKind::File;
    segment.FileOffset = offset;
    segment.Length = length;
    Add(segment);
}

void TPaddedSoundFontFile::AddZeros(int64_t length)
{
    TSegment segment;
    segment.Kind = TSegment::TKind::Zeros;
    segment.Length = length;
    Add(segment);
}

bool TPaddedSoundFontFile::Read(int64_t offset, void* buffer, int64_t count)
{
    if (offset < 0 || count < 0 || offset + count > size_)
        return false;
    auto* out = static_cast<char*>(buffer);
    // upper_bound finds the first segment starting after `offset`, and stepping back gives the one
    // containing it. Example: starts 0 and 12 with offset 15 give the segment at 12, inside = 3.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), offset,
                               [](int64_t at, const TSegment& s) { return at < s.Start; });
    if (it != segments_.begin())
        --it;
    while (count > 0 && it != segments_.end()) {
        const int64_t inside = offset - it->Start;
        const int64_t n = std::min(count, it->Length - inside);
        const auto size = static_cast<std::size_t>(n);
        switch (it->Kind) {
        case TSegment::TKind::File:
            // Every read seeks first, because the single FILE is shared by all segments.
            if (!ReadAt(file_, it->FileOffset + inside, out, size))
                return false;
            break;
        case TSegment::TKind::Zeros:
            std::memset(out, 0, size);
            break;
        case TSegment::TKind::Bytes:
            std::memcpy(out, bytes_[it->BytesIndex].data() + inside, size);
            break;
        }
        out += n;
        offset += n;
        count -= n;
        ++it;
    }
    return count == 0;
}

std::unique_ptr<TPaddedSoundFontFile> TPaddedSoundFontFile::Open(const std::string& path, std::string& error)
{
    // The image exists before the file is opened, so its destructor closes the file on every early
    // return below.
    std::unique_ptr<TPaddedSoundFontFile> image(new TPaddedSoundFontFile());
    image->file_ = OpenRegularFile(path, error);
    std::FILE* file = image->file_;
    if (!file)
        return nullptr;
    char riff[12];
    if (!ReadAt(file, 0, riff, 12) || !IsId(riff, "RIFF") || !IsId(riff + 8, "sfbk")) {
        error = "not a SoundFont 2 file";
        return nullptr;
    }
    std::fseek(file, 0, SEEK_END);
    const int64_t fileSize = std::ftell(file);
    // The parse ends at the smaller of the file size and the declared RIFF end, so a truncated
    // file is read only as far as it goes.
    const int64_t riffEnd = std::min<int64_t>(fileSize, 8 + int64_t{U32(riff + 4)});
    std::vector<TChunk> top;
    if (!ReadChunks(file, 12, riffEnd, top)) {
        error = "the SoundFont's chunks are damaged";
        return nullptr;
    }

    // The lists: sample data (smpl, sm24) and the preset data.
    TChunk smpl, sm24;
    bool hasSmpl = false, hasSm24 = false;
    TPdta pdta;
    bool hasPdta = false;
    // A file without an ifil chunk counts as version 2.
    int version = 2;
    std::vector<TChunk> sdtaChildren;
    for (const TChunk& chunk : top) {
        char type[4];
        // Top-level chunks other than lists are not examined here; they are still copied into the
        // image below.
        if (!IsId(chunk.Id, "LIST") || chunk.Size < 4 || !ReadAt(file, chunk.Offset, type, 4))
            continue;
        std::vector<TChunk> children;
        if (!ReadChunks(file, chunk.Offset + 4, chunk.Offset + chunk.Size, children)) {
            error = "the SoundFont's lists are damaged";
            return nullptr;
        }
        if (IsId(type, "INFO")) {
            for (const TChunk& c : children) {
                char ifil[4];
                if (IsId(c.Id, "ifil") && c.Size >= 4 && ReadAt(file, c.Offset, ifil, 4))
                    version = U16(ifil);
            }
        } else if (IsId(type, "sdta")) {
            sdtaChildren = children;
            for (const TChunk& c : children) {
                if (IsId(c.Id, "smpl"))
                    smpl = c, hasSmpl = true;
                else if (IsId(c.Id, "sm24"))
                    sm24 = c, hasSm24 = true;
            }
        } else if (IsId(type, "pdta")) {
            hasPdta = true;
            const std::pair<const char*, std::string*> parts[] = {
                {"phdr", &pdta.Phdr}, {"pbag", &pdta.Pbag}, {"pgen", &pdta.Pgen}, {"inst", &pdta.Inst},
                {"ibag", &pdta.Ibag}, {"igen", &pdta.Igen}, {"shdr", &pdta.Shdr}};
            // A repeated pdta sub-chunk overwrites the earlier one's bytes.
            for (const TChunk& c : children)
                for (const auto& [id, target] : parts)
                    if (IsId(c.Id, id)) {
                        target->resize(c.Size);
                        if (!ReadAt(file, c.Offset, target->data(), c.Size)) {
                            error = "the SoundFont cannot be read";
                            return nullptr;
                        }
                    }
        }
    }
    // At least one sample-header record is needed so that the terminal-record arithmetic below
    // does not wrap.
    if (!hasSmpl || !hasPdta || pdta.Shdr.size() < SampleHeaderSize) {
        error = "the SoundFont has no plain 16-bit samples";
        return nullptr;
    }
    // Compressed samples cannot take a pad of silent points in front: the
    // zeros would land inside the compressed stream.
    bool compressed = version >= 3;
    for (std::size_t i = 0; i + 1 < pdta.Shdr.size() / SampleHeaderSize; ++i)
        compressed =
            compressed || (U16(pdta.Shdr.data() + i * SampleHeaderSize + 44) & CompressedSample) != 0;
    if (compressed) {
        error = "the SoundFont's samples are compressed";
        return nullptr;
    }

    // Where the pads go: before each sample's first point. Samples must not
    // overlap, or a pad would land inside one.
    const int64_t points = smpl.Size / 2;
    const std::size_t sampleCount = pdta.Shdr.size() / SampleHeaderSize - 1; // the last one ends the list
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < sampleCount; ++i) {
        const char* s = pdta.Shdr.data() + i * SampleHeaderSize;
        // Only non-ROM samples with start < end inside the data are moved. Other headers keep
        // their offsets, and no pad is placed for them.
        if ((U16(s + 44) & RomSample) == 0 && U32(s + 20) < U32(s + 24) && U32(s + 24) <= points)
            order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return U32(pdta.Shdr.data() + a * SampleHeaderSize + 20) <
               U32(pdta.Shdr.data() + b * SampleHeaderSize + 20);
    });
    std::vector<uint32_t> starts;
    uint32_t lastEnd = 0;
    for (std::size_t i : order) {
        const char* s = pdta.Shdr.data() + i * SampleHeaderSize;
        const uint32_t start = U32(s + 20);
        // With starts ascending, a start below the previous sample's end means overlap.
        if (start < lastEnd) {
            error = "the SoundFont's samples overlap";
            return nullptr;
        }
        lastEnd = U32(s + 24);
        // `starts` is the ascending list of distinct pad positions, one pad per entry.
        if (starts.empty() || starts.back() != start)
            starts.push_back(start);
    }
    // Each pad is a segment here and 2 KB in FluidSynth's memory: a font of
    // very many samples plays unpadded rather than take minutes and
    // gigabytes to load.
    if (starts.size() > MaxPaddedSamples) {
        error = "the SoundFont has too many samples to pad";
        return nullptr;
    }
    // The size test is the one the image relies on: sm24 holds one byte per point, rounded up to
    // even. Example: 1001 points need 1002 bytes.
    if (hasSm24 && sm24.Size != static_cast<uint32_t>(points + (points & 1)))
        hasSm24 = false; // FluidSynth ignores a 24-bit chunk of the wrong size too
    const auto pad = static_cast<uint32_t>(SoundFontPadPoints);
    for (std::size_t i : order) {
        char* s = pdta.Shdr.data() + i * SampleHeaderSize;
        const uint32_t start = U32(s + 20);
        const auto rank =
            static_cast<uint32_t>(std::lower_bound(starts.begin(), starts.end(), start) - starts.begin());
        // The sample now starts at its pad; its end and loop move past it.
        const uint32_t shift = pad * (rank + 1);
        // Offsets 24, 28, 32 are the end and the two loop points; one below the sample's start
        // keeps its value.
        for (int field = 24; field <= 32; field += 4)
            if (U32(s + field) >= start)
                PutU32(s + field, U32(s + field) + shift);
        PutU32(s + 20, start + shift - pad);
    }

    // The padded image: the chunks as they are, but the sample data with
    // the pads and the preset data with the moved sample headers.
    const int64_t padBytes = int64_t{pad} * static_cast<int64_t>(starts.size());
    auto addPadded = [&](const TChunk& data, int64_t bytesPerPoint) {
        int64_t from = 0;
        for (uint32_t start : starts) {
            // Copies the data from the previous cut up to this start, then the pad. A zero-length
            // piece (a sample at point 0) is dropped by Add.
            image->AddFile(data.Offset + from, start * bytesPerPoint - from);
            image->AddZeros(int64_t{pad} * bytesPerPoint);
            from = start * bytesPerPoint;
        }
        image->AddFile(data.Offset + from, points * bytesPerPoint - from);
    };
    const uint32_t newSmpl = static_cast<uint32_t>(points * 2 + padBytes * 2);
    const uint32_t newSm24Points = static_cast<uint32_t>(points + padBytes);
    const uint32_t newSm24 = newSm24Points + (newSm24Points & 1);

    // RIFF header with size 0, patched at the end once the image size is known.
    image->AddBytes(std::string("RIFF\0\0\0\0sfbk", 12));
    for (const TChunk& chunk : top) {
        char type[4] = {};
        if (IsId(chunk.Id, "LIST") && chunk.Size >= 4)
            ReadAt(file, chunk.Offset, type, 4);
        if (IsId(chunk.Id, "LIST") && IsId(type, "sdta")) {
            // The sdta list size is recomputed from its children: padded smpl and sm24, the others
            // with their headers and pad byte.
            uint32_t size = 4;
            for (const TChunk& c : sdtaChildren) {
                if (IsId(c.Id, "smpl"))
                    size += 8 + newSmpl;
                else if (IsId(c.Id, "sm24") && hasSm24)
                    size += 8 + newSm24;
                else
                    size += 8 + c.Size + (c.Size & 1);
            }
            image->AddBytes(ChunkHeader("LIST", size) + "sdta");
            for (const TChunk& c : sdtaChildren) {
                if (IsId(c.Id, "smpl")) {
                    image->AddBytes(ChunkHeader("smpl", newSmpl));
                    addPadded(c, 2);
                } else if (IsId(c.Id, "sm24") && hasSm24) {
                    image->AddBytes(ChunkHeader("sm24", newSm24));
                    addPadded(c, 1);
                    // Rounds the padded sm24 body up to even, matching newSm24.
                    image->AddZeros(newSm24 - newSm24Points);
                } else {
                    // Children kept as they are, including an sm24 of the wrong size, are copied
                    // with their header and pad byte.
                    image->AddFile(c.Offset - 8, 8 + c.Size + (c.Size & 1));
                }
            }
        } else if (IsId(chunk.Id, "LIST") && IsId(type, "pdta")) {
            std::vector<TChunk> children;
            ReadChunks(file, chunk.Offset + 4, chunk.Offset + chunk.Size, children);
            // The pdta list header and type are copied unchanged, because the rewritten shdr keeps
            // its size.
            image->AddFile(chunk.Offset - 8, 12);
            for (const TChunk& c : children) {
                if (IsId(c.Id, "shdr")) {
                    image->AddBytes(ChunkHeader("shdr", c.Size) + pdta.Shdr);
                    if (c.Size & 1)
                        image->AddZeros(1);
                } else {
                    image->AddFile(c.Offset - 8, 8 + c.Size + (c.Size & 1));
                }
            }
        } else {
            image->AddFile(chunk.Offset - 8, 8 + chunk.Size + (chunk.Size & 1));
        }
    }
    // bytes_.front() is the RIFF header added first; its size excludes the 8 header bytes.
    PutU32(image->bytes_.front().data() + 4, static_cast<uint32_t>(image->size_ - 8));
    // The pitch map is read from the rewritten headers, whose rates and pitches are unchanged.
    image->pitchMap_ = std::make_shared<TSoundFontPitchMap>(ReadPitches(pdta));
    return image;
}

bool CheckSoundFontFile(const std::string& path, std::string& error)
{
    std::FILE* file = OpenRegularFile(path, error);
    if (!file)
        return false;
    // Every failure after opening goes through `fail` so that the file is closed.
    const auto fail = [&](std::string why) {
        std::fclose(file);
        error = std::move(why);
        return false;
    };
    char riff[12];
    if (!ReadAt(file, 0, riff, 12) || !IsId(riff, "RIFF") || !IsId(riff + 8, "sfbk"))
        return fail("not a SoundFont file");
    std::fseek(file, 0, SEEK_END);
    const int64_t fileSize = std::ftell(file);
    const int64_t riffEnd = std::min<int64_t>(fileSize, 8 + int64_t{U32(riff + 4)});
    std::vector<TChunk> top;
    if (!ReadChunks(file, 12, riffEnd, top))
        return fail("the SoundFont's chunks are damaged");
    // Stays -1 without an smpl chunk, so every non-ROM sample then fails the range test.
    int64_t dataBytes = -1;
    std::string shdr;
    for (const TChunk& chunk : top) {
        char type[4];
        if (!IsId(chunk.Id, "LIST") || chunk.Size < 4 || !ReadAt(file, chunk.Offset, type, 4))
            continue;
        std::vector<TChunk> children;
        if (!ReadChunks(file, chunk.Offset + 4, chunk.Offset + chunk.Size, children))
            return fail("the SoundFont's lists are damaged");
        for (const TChunk& c : children) {
            if (IsId(type, "sdta") && IsId(c.Id, "smpl"))
                dataBytes = c.Size;
            if (IsId(type, "pdta") && IsId(c.Id, "shdr")) {
                shdr.resize(c.Size);
                if (!ReadAt(file, c.Offset, shdr.data(), c.Size))
                    return fail("the SoundFont cannot be read");
            }
        }
    }
    if (shdr.size() < SampleHeaderSize)
        return fail("the SoundFont has no samples");
    // What FluidSynth reads a sample from must lie in the sample data, and
    // hold enough points for its interpolation (it reads outside a sample
    // of fewer, and crashes playing one at the data's very start).
    for (std::size_t i = 0; i + 1 < shdr.size() / SampleHeaderSize; ++i) {
        const char* header = shdr.data() + i * SampleHeaderSize;
        const uint16_t type = U16(header + 44);
        if (type & RomSample)
            continue; // FluidSynth plays no ROM samples
        std::string name(header, 20);
        // The name field is 20 bytes and is cut at its first NUL.
        name = name.substr(0, name.find('\0'));
        const uint32_t start = U32(header + 20);
        const uint32_t end = U32(header + 24);
        const bool compressed = (type & CompressedSample) != 0;
        // Offsets of compressed samples count bytes; plain ones count 16-bit points. Example: 2000
        // data bytes allow a plain end of 1000, so 1001 fails.
        const int64_t limit = compressed ? dataBytes : dataBytes / 2;
        if (dataBytes < 0 || end > limit || start >= end)
            return fail("the sample \"" + name + "\" lies outside the sample data");
        if (!compressed && end - start < MinSamplePoints)
            return fail("the sample \"" + name + "\" is too short (" + std::to_string(end - start) +
                        " points)");
    }
    std::fclose(file);
    error.clear();
    return true;
}

fluid_sfloader_t* NewPaddedSoundFontLoader(fluid_settings_t* settings)
{
    // FluidSynth's default loader with file callbacks that read the padded image; it is deleted
    // when the callbacks cannot be set.
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    if (loader && fluid_sfloader_set_callbacks(loader, OpenPadded, ReadPadded, SeekPadded, TellPadded,
                                               ClosePadded) != FLUID_OK) {
        delete_fluid_sfloader(loader);
        return nullptr;
    }
    return loader;
}

const TSoundFontPitchMap* PaddedSoundFontPitchMap(const std::string& path)
{
    TRegistry& registry = Registry();
    // The lock pairs with OpenPadded, which writes ByPath on the loading thread.
    std::lock_guard<std::mutex> guard(registry.Lock);
    const auto it = registry.ByPath.find(path);
    return it == registry.ByPath.end() ? nullptr : it->second;
}
