// A picture stored as the pixels a PNG decoder makes of it: a small header
// (a mark, width, height, QImage format, bytes per line, as 32-bit numbers
// in the machine's byte order) and the lines one after another. The build
// writes one beside each PNG, so that the window can start without
// decoding pictures; a PNG stays the source of truth for everything else.
#pragma once

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <cstring>

inline constexpr const char* DecodedPictureSuffix = ".pixels";

namespace DecodedPictureDetail {
inline constexpr std::array<char, 8> Mark = {'T', 'K', 'P', 'X', '1', 0, 0, 0};
inline constexpr std::size_t HeaderSize = Mark.size() + 4 * sizeof(int32_t);
} // namespace DecodedPictureDetail

// Empty for a picture without pixels.
inline QByteArray EncodeDecodedPicture(const QImage& image)
{
    using namespace DecodedPictureDetail;
    if (image.isNull())
        return {};
    const std::array<int32_t, 4> header = {image.width(), image.height(),
                                           static_cast<int32_t>(image.format()),
                                           static_cast<int32_t>(image.bytesPerLine())};
    QByteArray bytes(Mark.data(), static_cast<qsizetype>(Mark.size()));
    bytes.append(reinterpret_cast<const char*>(header.data()), sizeof(header));
    bytes.append(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return bytes;
}

// A null image for bytes that are not a whole stored picture.
inline QImage DecodeDecodedPicture(const uchar* data, qint64 size)
{
    using namespace DecodedPictureDetail;
    if (data == nullptr || size < static_cast<qint64>(HeaderSize) ||
        std::memcmp(data, Mark.data(), Mark.size()) != 0)
        return {};
    std::array<int32_t, 4> header{};
    std::memcpy(header.data(), data + Mark.size(), sizeof(header));
    const auto [width, height, format, bytesPerLine] = header;
    if (width <= 0 || height <= 0 || format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return {};
    QImage image(width, height, static_cast<QImage::Format>(format));
    if (image.isNull() || image.bytesPerLine() != bytesPerLine ||
        size - static_cast<qint64>(HeaderSize) != static_cast<qint64>(image.sizeInBytes()))
        return {};
    std::memcpy(image.bits(), data + HeaderSize, static_cast<std::size_t>(image.sizeInBytes()));
    return image;
}
