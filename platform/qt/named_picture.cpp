#include "named_picture.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmapCache>

#include <utility>

#include "tikarem_pictures.h"

namespace {

NamedPictureSource& Source()
{
    static NamedPictureSource source;
    return source;
}

QPixmap LoadCached(const QString& path, qreal ratio)
{
    QPixmap picture;
    if (QPixmapCache::find(path, &picture))
        return picture;
    if (!QFile::exists(path) || !picture.load(path))
        return QPixmap();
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
