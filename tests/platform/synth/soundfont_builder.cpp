/*
 * Builds SoundFont files byte by byte for the tests. Samples are laid into the smpl data either as
 * raw 16-bit points or as one Ogg Vorbis stream each. The pdta lists of presets, instruments,
 * bags, generators and sample headers are then built, with one bag per preset and one instrument
 * per preset at the same index. Everything is nested into RIFF chunks whose sizes are
 * little-endian. The true sample positions are worked out first, and any header field given in the
 * spec then replaces them, so a font can state ranges its data does not match.
 */
#include "soundfont_builder.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Writes the low byte first; bits above 16 are dropped, so 0x12345 writes 0x45 then 0x23.
void U16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

// Writes the low half first, so the whole value comes out in little-endian order.
void U32(std::string& out, uint32_t value)
{
    U16(out, value & 0xFFFF);
    U16(out, value >> 16);
}

// At most 19 characters are kept and the rest of the 20 bytes are zero, so the name always ends in
// a NUL.
void Name(std::string& out, const std::string& name)
{
    std::string field = name.substr(0, 19);
    field.resize(20, '\0');
    out += field;
}

// The size field counts the body alone, and an odd body gets one zero pad byte after it: a 5-byte
// body takes 4 + 4 + 5 + 1 = 14 bytes.
std::string Chunk(const char* id, const std::string& body)
{
    std::string chunk(id, 4);
    U32(chunk, static_cast<uint32_t>(body.size()));
    chunk += body;
    if (body.size() & 1)
        chunk += '\0';
    return chunk;
}

// The type's four bytes are part of the LIST body, and so of its size.
std::string List(const char* type, const std::string& body)
{
    return Chunk("LIST", std::string(type, 4) + body);
}

// One sample as its own Ogg Vorbis stream.
std::string EncodeVorbis(const std::vector<int16_t>& points, int rate, int serial)
{
    std::string out;
    vorbis_info info;
    vorbis_info_init(&info);
    // If the encoder cannot be set up, the sample's data is empty and its Start equals its End.
    if (vorbis_encode_init_vbr(&info, 1, rate, 0.6f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet header, commentHeader, codeHeader;
    // The three header packets are flushed onto pages of their own before any audio.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    auto keep = [&] {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len))
            .append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
    };
    while (ogg_stream_flush(&stream, &page) != 0)
        keep();
    const int chunk = 1024;
    // Points go in 1024 at a time. Once they run out, n is 0, and writing zero frames tells the
    // encoder the stream ends; the last blocks are then drained and the loop stops. For example,
    // 2500 points go in as 1024, 1024, 452, then 0.
    for (std::size_t at = 0;; at += chunk) {
        const int n =
            static_cast<int>(std::min<std::size_t>(chunk, points.size() - std::min(at, points.size())));
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i)
                buffer[0][i] = static_cast<float>(points[at + static_cast<std::size_t>(i)]) / 32768.0f;
        }
        vorbis_analysis_wrote(&dsp, n);
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    keep();
            }
        }
        if (n == 0)
            break;
    }
    // Flushes whatever the last packets left on a partial page.
    while (ogg_stream_flush(&stream, &page) != 0)
        keep();
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace

std::vector<int16_t> StruckTone(int points, double hz, int rate)
{
    // At point 0 the decay and the cosine are both 1, so the first point is 30000; the envelope
    // falls by a factor of e every sixth of a second, and no point's magnitude exceeds 30000.
    std::vector<int16_t> tone(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        const double t = static_cast<double>(i) / rate;
        tone[static_cast<std::size_t>(i)] = static_cast<int16_t>(
            std::lround(30000.0 * std::exp(-t * 6.0) * std::cos(2 * std::numbers::pi * hz * t)));
    }
    return tone;
}

std::string BuildSoundFont(const TSoundFontSpec& spec)
{
    // The sample data, and where each sample lies in it.
    std::string smpl;
    struct TPlace {
        uint32_t Start, End, LoopStart, LoopEnd;
    };
    std::vector<TPlace> places;
    for (std::size_t i = 0; i < spec.Samples.size(); ++i) {
        const TBuiltSample& sample = spec.Samples[i];
        const auto count = static_cast<uint32_t>(sample.Points.size());
        TPlace place{};
        if (spec.Compressed) {
            // In compressed fonts, Start and End are byte offsets of this sample's stream within
            // smpl.
            place.Start = static_cast<uint32_t>(smpl.size());
            smpl += EncodeVorbis(sample.Points, sample.Rate, static_cast<int>(i) + 1);
            place.End = static_cast<uint32_t>(smpl.size());
            // Loops count decoded points from the sample's start.
            place.LoopStart = count > 16 ? 8 : 0;
            place.LoopEnd = count > 16 ? count - 8 : count;
        } else {
            // In version 2 data, offsets count 16-bit points, so the byte length is halved.
            const auto start = static_cast<uint32_t>(smpl.size() / 2);
            for (int16_t point : sample.Points)
                U16(smpl, static_cast<uint16_t>(point));
            for (int i2 = 0; i2 < 46; ++i2) // the silence every sample is followed by
                U16(smpl, 0);
            // A sample of more than 16 points loops from its 8th point to 8 points before its end;
            // shorter ones loop whole. A first sample of 100 points gets 0, 100, 8, 92, and the
            // next one starts at 146, after the silence.
            place = {start, start + count, start + (count > 16 ? 8 : 0),
                     start + (count > 16 ? count - 8 : count)};
        }
        // Any field set in the spec replaces the computed one, whatever its value.
        place.Start = sample.Start.value_or(place.Start);
        place.End = sample.End.value_or(place.End);
        place.LoopStart = sample.LoopStart.value_or(place.LoopStart);
        place.LoopEnd = sample.LoopEnd.value_or(place.LoopEnd);
        places.push_back(place);
    }

    std::string phdr, pbag, pgen, inst, ibag, igen, shdr;
    // The modulator lists hold only their 10-byte terminal record, so every bag's modulator index
    // is 0.
    std::string pmod(10, '\0'), imod(10, '\0');
    uint32_t pgenCount = 0, igenCount = 0, ibagCount = 0;
    for (std::size_t p = 0; p < spec.Presets.size(); ++p) {
        const TBuiltPreset& preset = spec.Presets[p];
        // Each preset header holds a name, program, bank and its bag index (p, since there is one
        // bag per preset), then three zero 32-bit fields.
        Name(phdr, "Preset " + std::to_string(p));
        U16(phdr, static_cast<uint32_t>(preset.Program));
        U16(phdr, static_cast<uint32_t>(preset.Bank));
        U16(phdr, static_cast<uint32_t>(p));
        U32(phdr, 0);
        U32(phdr, 0);
        U32(phdr, 0);
        U16(pbag, pgenCount);
        U16(pbag, 0);
        // The preset's only generator links instrument p, which is built in this same iteration.
        U16(pgen, 41); // instrument
        U16(pgen, static_cast<uint32_t>(p));
        ++pgenCount;
        Name(inst, "Instrument " + std::to_string(p));
        U16(inst, ibagCount);
        // Each zone's bag points at its first generator, and the zone's sample link is written
        // after its own generators.
        for (const TBuiltZone& zone : preset.Zones) {
            U16(ibag, igenCount);
            U16(ibag, 0);
            ++ibagCount;
            for (const auto& [oper, amount] : zone.Generators) {
                U16(igen, oper);
                U16(igen, static_cast<uint16_t>(amount));
                ++igenCount;
            }
            U16(igen, 53); // sample
            U16(igen, static_cast<uint32_t>(zone.Sample));
            ++igenCount;
        }
    }
    // The terminal records close each list; their indexes mark where the last real entry's range
    // ends.
    Name(phdr, "EOP");
    U16(phdr, 0);
    U16(phdr, 0);
    U16(phdr, static_cast<uint32_t>(spec.Presets.size())); // the bag that ends the list
    U32(phdr, 0);
    U32(phdr, 0);
    U32(phdr, 0);
    U16(pbag, pgenCount);
    U16(pbag, 0);
    // The terminal generator is four zero bytes.
    pgen.append(4, '\0');
    Name(inst, "EOI");
    U16(inst, ibagCount);
    U16(ibag, igenCount);
    U16(ibag, 0);
    igen.append(4, '\0');
    for (std::size_t i = 0; i < spec.Samples.size(); ++i) {
        const TBuiltSample& sample = spec.Samples[i];
        Name(shdr, "Sample " + std::to_string(i));
        U32(shdr, places[i].Start);
        U32(shdr, places[i].End);
        U32(shdr, places[i].LoopStart);
        U32(shdr, places[i].LoopEnd);
        U32(shdr, static_cast<uint32_t>(sample.Rate));
        // The root key is one byte, followed by a zero pitch correction and a zero sample link.
        shdr += static_cast<char>(sample.RootKey);
        shdr += '\0';
        U16(shdr, 0);
        U16(shdr, spec.Compressed ? 0x11 : 0x01); // mono, compressed
    }
    Name(shdr, "EOS");
    // The terminal sample header is a 20-byte name plus 26 zero bytes, making up the 46-byte
    // record.
    shdr.append(46 - 20, '\0');

    std::string ifil;
    // The version is 3.1 for compressed fonts and 2.4 otherwise.
    U16(ifil, spec.Compressed ? 3 : 2);
    U16(ifil, spec.Compressed ? 1 : 4);
    // The isng and INAM strings include their NUL and have even lengths, so they need no pad.
    const std::string info = List("INFO", Chunk("ifil", ifil) + Chunk("isng", std::string("EMU8000\0", 8)) +
                                              Chunk("INAM", std::string("Test font\0", 10)));
    std::string sdta = List("sdta", Chunk("smpl", smpl));
    // Rebuilds the sdta list by hand so the smpl chunk carries no pad byte. An even length is made
    // odd with one byte placed after all sample data, which leaves the recorded positions
    // unchanged. The LIST size counts "sdta" plus that unpadded body.
    if (spec.UnpaddedSampleData) {
        if ((smpl.size() & 1) == 0)
            smpl += '\0'; // past every sample
        std::string body = "smpl";
        U32(body, static_cast<uint32_t>(smpl.size()));
        body += smpl;
        sdta = "LIST";
        U32(sdta, static_cast<uint32_t>(body.size() + 4));
        sdta += "sdta" + body;
    }
    const std::string pdta =
        List("pdta", Chunk("phdr", phdr) + Chunk("pbag", pbag) + Chunk("pmod", pmod) + Chunk("pgen", pgen) +
                         Chunk("inst", inst) + Chunk("ibag", ibag) + Chunk("imod", imod) +
                         Chunk("igen", igen) + Chunk("shdr", shdr));
    std::string body = "sfbk" + info + sdta + pdta;
    std::string file = "RIFF";
    // The RIFF size counts "sfbk" and everything after it.
    U32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}
