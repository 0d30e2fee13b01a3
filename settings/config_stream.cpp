/*
 * Converts between doubles and the 80-bit extended format, and implements the buffered item reader
 * and writer of the settings file. Each item is a tag byte followed by its little-endian payload.
 * The reader pulls data in BufferSize chunks from a descriptor or from memory and counts the bytes
 * it hands out. The writer gathers bytes and sends them on only when its buffer is full or when
 * FlushBuffer is called.
 */
#include "config_stream.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>

#include "config_text.h"
#include "util/file_replace.h"

// ---------------------------------------------------------------------------
// 80-bit extended precision

void DoubleToExtended(double value, uint8_t out[10])
{
    const auto bits = std::bit_cast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto exponent = static_cast<uint32_t>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);

    uint32_t e = 0; // 15-bit biased exponent
    uint64_t m = 0; // significand with explicit integer bit
    // Infinity and NaN map to the all-ones extended exponent, with the integer bit set and the
    // fraction shifted to the top, so a NaN stays a NaN.
    if (exponent == 0x7FF) {
        e = 0x7FFF;
        m = (uint64_t{1} << 63) | (fraction << 11); // infinity or NaN, payload kept
    } else if (exponent == 0) {
        if (fraction != 0) {
            // A subnormal double is a normal extended number.
            const int lz = std::countl_zero(fraction);
            // Shifting the highest set bit up to bit 63 makes it the explicit integer bit.
            // Example: the smallest subnormal (fraction 1) gives lz 63, m 2^63 and e 16383 + 0 -
            // 1074 = 15309.
            m = fraction << lz;
            e = static_cast<uint32_t>(16383 + (63 - lz) - 1074);
        }
    } else {
        e = exponent - 1023 + 16383;
        m = (uint64_t{1} << 63) | (fraction << 11);
    }
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(m >> (8 * i));
    const uint32_t top = e | (negative ? 0x8000u : 0u);
    out[8] = static_cast<uint8_t>(top);
    out[9] = static_cast<uint8_t>(top >> 8);
}

double ExtendedToDouble(const uint8_t in[10])
{
    uint64_t m = 0;
    for (int i = 0; i < 8; ++i)
        m |= uint64_t{in[i]} << (8 * i);
    const auto top = static_cast<uint32_t>(in[8] | (in[9] << 8));
    const bool negative = (top & 0x8000u) != 0;
    const int e = static_cast<int>(top & 0x7FFF);
    const uint64_t sign = negative ? uint64_t{1} << 63 : 0;

    // An all-ones exponent is infinity when the bits below the integer bit are zero, whatever that
    // bit holds; otherwise it is a NaN whose top 52 fraction bits become the payload.
    if (e == 0x7FFF) {
        const uint64_t payload = m & ~(uint64_t{1} << 63);
        if (payload == 0)
            return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
        uint64_t fraction = payload >> 11;
        if (fraction == 0)
            fraction = uint64_t{1} << 51; // a NaN must stay a NaN
        return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52) | fraction);
    }
    if (m == 0)
        return std::bit_cast<double>(sign);

    // Normalise: value = m / 2^63 * 2^unbiased with the top bit of m set.
    const int lz = std::countl_zero(m);
    m <<= lz;
    // An exponent field of 0 counts as 1, and lz corrects for an integer bit that is not set.
    // Example: 1.0 has m 2^63, lz 0 and e 16383, so unbiased is 0.
    const int unbiased = (e == 0 ? 1 : e) - 16383 - lz;

    // Keep 53 bits for a normal double, fewer for a subnormal one.
    int shift = 11;
    // Below 2^-1022 the result is subnormal, and each step further down drops one more bit:
    // unbiased -1074 gives shift 63 and keeps only the lowest subnormal bit.
    if (unbiased < -1022)
        shift += -1022 - unbiased;
    uint64_t keep;
    if (shift > 64) {
        keep = 0; // below half the smallest subnormal
    } else {
        // Rounds to nearest, with ties to even, on the dropped bits; at shift 64 nothing is kept,
        // so only a value above half of 2^-1074 rounds up to it.
        const uint64_t rest = shift == 64 ? m : m & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        keep = shift == 64 ? 0 : m >> shift;
        if (rest > half || (rest == half && (keep & 1) != 0))
            ++keep;
    }

    if (unbiased < -1022) {
        // Subnormal: the exponent field is 0; a carry into bit 52 makes the
        // smallest normal number, which the same bits express.
        return std::bit_cast<double>(sign | keep);
    }
    int exponent = unbiased;
    // Rounding up can carry into bit 53: an m of all ones keeps 2^53 - 1 and rounds up to 2^53.
    // Halving keep and raising the exponent holds the value.
    if (keep == (uint64_t{1} << 53)) {
        keep >>= 1;
        ++exponent;
    }
    if (exponent > 1023)
        return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
    const uint64_t field = static_cast<uint64_t>(exponent + 1023);
    return std::bit_cast<double>(sign | (field << 52) | (keep & ((uint64_t{1} << 52) - 1)));
}

// ---------------------------------------------------------------------------
// Reader

namespace {

uint64_t FromLittleEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint64_t{bytes[i]} << (8 * i);
    return value;
}

} // namespace

TConfigReader::TConfigReader(int fd, uint64_t size) : fd_(fd), size_(size) {}

TConfigReader::TConfigReader(const void* data, std::size_t size)
    : memory_(static_cast<const uint8_t*>(data)), size_(size)
{
}

// Refills the buffer from its start. Once size_ bytes have been fetched, it stops with cfCutShort,
// so no read goes past the size given to the constructor.
void TConfigReader::Fill()
{
    pos_ = 0;
    len_ = 0;
    const uint64_t left = size_ - fetched_;
    if (left == 0)
        throw EConfigReadError(TConfigFault::cfCutShort, "it ends before all of its settings could be read");
    const std::size_t want = left < BufferSize ? static_cast<std::size_t>(left) : BufferSize;
    if (memory_ != nullptr) {
        std::memcpy(buffer_, memory_ + fetched_, want);
        len_ = want;
    } else {
        ssize_t got;
        do {
            // Retries reads cut off by a signal; a short read is fine, since len_ records what
            // came.
            got = ::read(fd_, buffer_, want);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            throw EConfigReadError(TConfigFault::cfUnreadable, std::strerror(errno));
        if (got == 0) // the file has become shorter since it was opened
            throw EConfigReadError(TConfigFault::cfCutShort,
                                   "it ends before all of its settings could be read");
        len_ = static_cast<std::size_t>(got);
    }
    fetched_ += len_;
}

void TConfigReader::ReadBuffer(void* dest, std::size_t count)
{
    auto* out = static_cast<uint8_t*>(dest);
    while (count > 0) {
        if (pos_ == len_)
            Fill();
        std::size_t n = len_ - pos_;
        if (n > count)
            n = count;
        std::memcpy(out, buffer_ + pos_, n);
        pos_ += n;
        consumed_ += n;
        out += n;
        count -= n;
    }
}

uint8_t TConfigReader::ReadByte()
{
    uint8_t b;
    ReadBuffer(&b, 1);
    return b;
}

// Called just after the tag was read, so consumed_ - 1 is that tag's offset in the file; it always
// throws.
void TConfigReader::BadItem(uint8_t tag) const
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "it holds a value of a kind that this program does not know "
                  "(item tag 0x%02X at byte %llu)",
                  tag, static_cast<unsigned long long>(consumed_ - 1));
    throw EConfigReadError(TConfigFault::cfBadItem, text);
}

// Checks an announced length against what the reader has left, before a string of that size is
// allocated.
void TConfigReader::CheckLength(uint64_t bytes) const
{
    if (bytes > BytesLeft())
        throw EConfigReadError(TConfigFault::cfTooLong,
                               "a text in it is announced as longer than the file itself");
}

int32_t TConfigReader::ReadIntegerAfter(uint8_t tag)
{
    uint8_t b[4];
    // The tag picks the width, and the casts sign-extend: vaInt16 with bytes 0x18 0xFC gives
    // 0xFC18, which as int16_t is -1000.
    switch (tag) {
    case vaInt8:
        ReadBuffer(b, 1);
        return static_cast<int8_t>(b[0]);
    case vaInt16:
        ReadBuffer(b, 2);
        return static_cast<int16_t>(FromLittleEndian(b, 2));
    case vaInt32:
        ReadBuffer(b, 4);
        return static_cast<int32_t>(FromLittleEndian(b, 4));
    default:
        BadItem(tag);
    }
}

int32_t TConfigReader::ReadInteger() { return ReadIntegerAfter(ReadByte()); }

bool TConfigReader::ReadBoolean() { return ReadByte() == vaTrue; }

std::string TConfigReader::ReadString()
{
    const uint8_t tag = ReadByte();
    uint32_t length;
    switch (tag) {
    // vaString has a one-byte length of up to 255; the other forms have a four-byte little-endian
    // length.
    case vaString:
        length = ReadByte();
        break;
    case vaLString:
    case vaUTF8String:
    case vaWString: {
        uint8_t b[4];
        ReadBuffer(b, 4);
        length = static_cast<uint32_t>(FromLittleEndian(b, 4));
        break;
    }
    default:
        BadItem(tag);
    }
    // For vaWString the length counts UTF-16 units of two bytes each; the product is taken in 64
    // bits so it cannot wrap.
    if (tag == vaWString) {
        CheckLength(uint64_t{length} * 2);
        std::string units(std::size_t{length} * 2, '\0');
        ReadBuffer(units.data(), units.size());
        return config_text::Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(units.data()), length);
    }
    CheckLength(length);
    std::string text(length, '\0');
    ReadBuffer(text.data(), text.size());
    return text;
}

template <std::size_t N>
bool TConfigReader::ReadPayloadOr(uint8_t expected, uint8_t (&payload)[N], int32_t& integer)
{
    const uint8_t tag = ReadByte();
    // A tag other than the expected one is read as an integer item, so a float or date stored as
    // an integer is accepted; any other tag fails in BadItem.
    if (tag != expected) {
        integer = ReadIntegerAfter(tag);
        return false;
    }
    ReadBuffer(payload, N);
    return true;
}

double TConfigReader::ReadFloat()
{
    uint8_t b[10];
    int32_t integer = 0;
    return ReadPayloadOr(vaExtended, b, integer) ? ExtendedToDouble(b) : integer;
}

double TConfigReader::ReadDate()
{
    uint8_t b[8];
    int32_t integer = 0;
    return ReadPayloadOr(vaDate, b, integer) ? std::bit_cast<double>(FromLittleEndian(b, 8)) : integer;
}

// ---------------------------------------------------------------------------
// Writer

TConfigWriter::TConfigWriter(int fd) : fd_(fd) {}

TConfigWriter::TConfigWriter(std::string& memory) : memory_(&memory) {}

// The memory form appends to the string; the descriptor form hands the buffer to WriteAll, whose
// nonzero result is passed to strerror as an errno value.
void TConfigWriter::FlushBuffer()
{
    if (len_ == 0)
        return;
    if (memory_ != nullptr) {
        memory_->append(reinterpret_cast<const char*>(buffer_), len_);
        len_ = 0;
        return;
    }
    if (const int error = WriteAll(fd_, buffer_, len_))
        throw EConfigWriteError(std::string("the file could not be written (") + std::strerror(error) + ")");
    len_ = 0;
}

void TConfigWriter::WriteBuffer(const void* src, std::size_t count)
{
    const auto* in = static_cast<const uint8_t*>(src);
    while (count > 0) {
        // The buffer is sent only when full, so after writing, a caller must call FlushBuffer or
        // the tail stays in memory.
        if (len_ == BufferSize)
            FlushBuffer();
        std::size_t n = BufferSize - len_;
        if (n > count)
            n = count;
        std::memcpy(buffer_ + len_, in, n);
        len_ += n;
        in += n;
        count -= n;
    }
}

void TConfigWriter::WriteByte(uint8_t value) { WriteBuffer(&value, 1); }

void TConfigWriter::WriteLE(uint64_t value, int bytes)
{
    uint8_t b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    WriteBuffer(b, static_cast<std::size_t>(bytes));
}

void TConfigWriter::WriteInteger(int32_t value)
{
    // Picks the shortest form: 100 takes vaInt8 and one byte, 1000 takes vaInt16 and bytes 0xE8
    // 0x03, and 40000 takes vaInt32; -1 goes out as 0xFF and reads back as -1.
    if (value >= -128 && value <= 127) {
        WriteByte(vaInt8);
        WriteLE(static_cast<uint8_t>(value), 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteByte(vaInt16);
        WriteLE(static_cast<uint16_t>(value), 2);
    } else {
        WriteByte(vaInt32);
        WriteLE(static_cast<uint32_t>(value), 4);
    }
}

void TConfigWriter::WriteBoolean(bool value) { WriteByte(value ? vaTrue : vaFalse); }

void TConfigWriter::WriteString(const std::string& value)
{
    constexpr auto maxLength = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    // Text without high bytes is written byte for byte, with a one-byte length up to 255 and a
    // four-byte length above that.
    if (!config_text::HasHighBytes(value)) {
        if (value.size() <= 255) {
            WriteByte(vaString);
            WriteByte(static_cast<uint8_t>(value.size()));
        } else {
            if (value.size() > maxLength)
                throw EConfigWriteError("a text is too long to be saved");
            WriteByte(vaLString);
            WriteLE(value.size(), 4);
        }
        WriteBuffer(value.data(), value.size());
        return;
    }
    // Other text is converted by ToStoredUtf8 and always written as vaUTF8String with a four-byte
    // length.
    const std::string utf8 = config_text::ToStoredUtf8(value);
    if (utf8.size() > maxLength)
        throw EConfigWriteError("a text is too long to be saved");
    WriteByte(vaUTF8String);
    WriteLE(utf8.size(), 4);
    WriteBuffer(utf8.data(), utf8.size());
}

void TConfigWriter::WriteFloat(double value)
{
    uint8_t b[10];
    DoubleToExtended(value, b);
    WriteByte(vaExtended);
    WriteBuffer(b, 10);
}

void TConfigWriter::WriteDate(double value)
{
    WriteByte(vaDate);
    WriteLE(std::bit_cast<uint64_t>(value), 8);
}
