/*
 * Turns picture names into QPixmaps. A source set by SetNamedPictureSource takes precedence.
 * Otherwise the name becomes a resource path, "@2x.png" is tried on high-density screens, and then
 * ".png". LoadCached looks the path up in QPixmapCache, prefers pixels stored already decoded
 * beside the PNG, and falls back to decoding the PNG. It sets the device pixel ratio before
 * caching.
 */
#include "named_picture.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QResource>

#include <utility>

#include "resources/decoded_picture.h"
#include "resources/tikarem_pictures.h"

namespace {

NamedPictureSource& Source()
{
    static NamedPictureSource source;
    return source;
}

// The pixels stored beside a picture's PNG, without decoding it; null when
// there are none.
QImage StoredPixels(const QString& pngPath)
{
    QString path = pngPath;
    // Swaps the last four characters, the ".png", for DecodedPictureSuffix. Both callers pass
    // paths ending in ".png".
    path.replace(path.size() - 4, 4, QLatin1String(DecodedPictureSuffix));
    const QResource stored(path);
    // Only uncompressed resources are used, because data() of a compressed resource holds
    // compressed bytes.
    if (!stored.isValid() || stored.compressionAlgorithm() != QResource::NoCompression)
        return {};
    return DecodeDecodedPicture(stored.data(), stored.size());
}

QPixmap LoadCached(const QString& path, qreal ratio)
{
    QPixmap picture;
    if (QPixmapCache::find(path, &picture))
        return picture;
    if (const QImage pixels = StoredPixels(path); !pixels.isNull())
        picture = QPixmap::fromImage(pixels);
    else if (!QFile::exists(path) || !picture.load(path))
        return QPixmap();
    // Set before caching so the cached copy carries it. For example, a 64×64 "@2x" picture at
    // ratio 2.0 measures 32×32 in PictureSize.
    picture.setDevicePixelRatio(ratio);
    QPixmapCache::insert(path, picture);
    return picture;
}

} // namespace

QPixmap LoadNamedPicture(const QString& name)
{
    if (Source())
        return Source()(name);
    if (name.isEmpty())
        return QPixmap();
    const QString base =
        QStringLiteral(":") + QLatin1String(TikaremPictures::ResourcePrefix) + QLatin1Char('/') + name;
    if (qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0) {
        QPixmap sharp = LoadCached(base + QStringLiteral("@2x.png"), 2.0);
        if (!sharp.isNull())
            return sharp;
    }
    return LoadCached(base + QStringLiteral(".png"), 1.0);
}

void SetNamedPictureSource(NamedPictureSource source) { Source() = std::move(source); }

QSize PictureSize(const QPixmap& picture)
{
    if (picture.isNull())
        return QSize(0, 0);
    return picture.deviceIndependentSize().toSize();
}
