// The reader and writer of the settings file's items. Both work through a
// buffer of 1000 bytes, over an open file or over bytes in memory.
//
// Items begin with a one-byte item tag:
//   integer  0x02 + 1 byte, 0x03 + 2 bytes, 0x04 + 4 bytes (little-endian)
//   boolean  0x08 false, 0x09 true
//   string   0x06 + 1-byte length, 0x0C + 4-byte length (bytes below 0x80),
//            0x14 + 4-byte length (UTF-8), 0x12 + 4-byte count (UTF-16 units)
//   float    0x05 + 10-byte 80-bit extended-precision number
//   date     0x11 + 8-byte double
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// What went wrong while reading a settings file.
enum class TConfigFault {
    cfUnreadable,   // the file could not be opened or read
    cfCutShort,     // it ends before everything it announces
    cfBadItem,      // an item with a tag that the reader does not accept
    cfTooLong,      // a text longer than what is left of the file
    cfForeignStore, // its header carries another store's id
};

// The base of the settings store's errors; what() is a message for the user.
class EConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reading failed. The message names what was wrong with the file.
class EConfigReadError : public EConfigError {
public:
    EConfigReadError(TConfigFault fault, const std::string& message) : EConfigError(message), fault_(fault) {}
    TConfigFault Fault() const { return fault_; }

private:
    TConfigFault fault_;
};

// Writing failed; the file from before is kept.
class EConfigWriteError : public EConfigError {
public:
    using EConfigError::EConfigError;
};

// Item tags.
inline constexpr uint8_t vaInt8 = 0x02;
inline constexpr uint8_t vaInt16 = 0x03;
inline constexpr uint8_t vaInt32 = 0x04;
inline constexpr uint8_t vaExtended = 0x05;
inline constexpr uint8_t vaString = 0x06;
inline constexpr uint8_t vaFalse = 0x08;
inline constexpr uint8_t vaTrue = 0x09;
inline constexpr uint8_t vaLString = 0x0C;
inline constexpr uint8_t vaDate = 0x11;
inline constexpr uint8_t vaWString = 0x12;
inline constexpr uint8_t vaUTF8String = 0x14;

// The 80-bit extended-precision form of a double: 8 bytes of significand with
// its explicit integer bit, then sign and 15-bit biased exponent, all
// little-endian. Every double, infinities and NaNs included, converts exactly.
void DoubleToExtended(double value, uint8_t out[10]);
// Rounds to the nearest double (ties to even); too large gives infinity.
double ExtendedToDouble(const uint8_t in[10]);

class TConfigReader {
public:
    static constexpr std::size_t BufferSize = 1000;

    // Reads an open file descriptor, which stays open; `size` is the file's
    // length, which bounds every length that an item announces.
    TConfigReader(int fd, uint64_t size);
    // Reads bytes in memory, which must outlive the reader.
    TConfigReader(const void* data, std::size_t size);

    TConfigReader(const TConfigReader&) = delete;
    TConfigReader& operator=(const TConfigReader&) = delete;

    void ReadBuffer(void* dest, std::size_t count);
    uint8_t ReadByte();
    int32_t ReadInteger();
    bool ReadBoolean();
    std::string ReadString();
    double ReadFloat();
    double ReadDate();

    // Bytes of the source not consumed yet.
    uint64_t BytesLeft() const { return size_ - consumed_; }
    uint64_t Position() const { return consumed_; }

private:
    void Fill();
    int32_t ReadIntegerAfter(uint8_t tag);
    // Reads a tag; when it is `expected`, the payload after it (true), else
    // the integer item it starts (false).
    template <std::size_t N>
    bool ReadPayloadOr(uint8_t expected, uint8_t (&payload)[N], int32_t& integer);
    [[noreturn]] void BadItem(uint8_t tag) const;
    void CheckLength(uint64_t bytes) const;

    int fd_ = -1;
    const uint8_t* memory_ = nullptr;
    uint64_t size_ = 0;
    uint64_t consumed_ = 0; // bytes handed out to the caller
    uint64_t fetched_ = 0;  // bytes taken from the source into the buffer
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    uint8_t buffer_[BufferSize];
};

class TConfigWriter {
public:
    static constexpr std::size_t BufferSize = 1000;

    // Writes to an open file descriptor, which stays open.
    explicit TConfigWriter(int fd);
    // Appends to a string.
    explicit TConfigWriter(std::string& memory);

    TConfigWriter(const TConfigWriter&) = delete;
    TConfigWriter& operator=(const TConfigWriter&) = delete;

    void WriteBuffer(const void* src, std::size_t count);
    void WriteByte(uint8_t value);
    void WriteInteger(int32_t value);
    void WriteBoolean(bool value);
    void WriteString(const std::string& value);
    void WriteFloat(double value);
    void WriteDate(double value);
    // Writes out what is in the buffer; raises EConfigWriteError on failure.
    void FlushBuffer();

private:
    void WriteLE(uint64_t value, int bytes);

    int fd_ = -1;
    std::string* memory_ = nullptr;
    std::size_t len_ = 0;
    uint8_t buffer_[BufferSize];
};
