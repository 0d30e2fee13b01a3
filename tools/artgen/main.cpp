// tikarem-artgen OUTDIR
//
// Draws every picture of the program into OUTDIR: <Name>.png at the size the
// program asks for, <Name>@2x.png at twice that size, the icon in the usual
// sizes (icons/tikarem-<n>.png), <Name>.pixels beside each <Name>.png (its
// pixels, decoded), and pictures.qrc, which lists the pictures
// under the prefix TikaremPictures::ResourcePrefix. The same source always gives the same files.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <cstdio>

#include "art_pictures.h"
#include "resources/decoded_picture.h"
#include "resources/tikarem_pictures.h"

namespace {

QImage Render(const TikaremPictures::TPictureInfo& info, Art::TDrawFrame draw, double scale)
{
    const bool alpha = std::string_view(info.Name) == TikaremPictures::Icon;
    QImage img(static_cast<int>(info.Width() * scale), static_cast<int>(info.Height() * scale),
               alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    img.fill(alpha ? Qt::transparent : Qt::black);
    QPainter p(&img);
    p.scale(scale, scale);
    for (int f = 0; f < info.Frames; ++f) {
        p.save();
        p.translate(f * info.FrameWidth, 0);
        p.setClipRect(QRectF(0, 0, info.FrameWidth, info.FrameHeight));
        draw(p, f);
        p.restore();
    }
    p.end();
    return alpha ? img.convertToFormat(QImage::Format_ARGB32) : img;
}

bool Save(const QImage& img, const QString& path)
{
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "tikarem-artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The PNG as the program decodes it, stored pixel for pixel (named_picture.h),
// so that the window starts without decoding it.
bool SaveDecoded(const QString& pngPath, const QString& path)
{
    const QImage decoded(pngPath, "PNG");
    const QByteArray bytes = EncodeDecodedPicture(decoded);
    QFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "tikarem-artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Text needs a font database; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tikarem-artgen OUTDIR\n");
        return 2;
    }
    QDir out(args[1]);
    if (!out.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "tikarem-artgen: cannot create %s\n", qPrintable(args[1]));
        return 1;
    }

    QString qrc;
    QTextStream qs(&qrc);
    qs << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"" << TikaremPictures::ResourcePrefix
       << "\">\n";
    for (const TikaremPictures::TPictureInfo& info : TikaremPictures::Pictures) {
        const Art::TDrawFrame draw = Art::FrameRoutine(info.Name);
        if (!draw) {
            std::fprintf(stderr, "tikarem-artgen: no drawing for %s\n", info.Name);
            return 1;
        }
        const QString name = QString::fromLatin1(info.Name);
        for (int scale : {1, 2}) {
            const QString file = scale == 1 ? name + ".png" : name + "@2x.png";
            if (!Save(Render(info, draw, scale), out.filePath(file)))
                return 1;
            qs << "  <file>" << file << "</file>\n";
            if (scale == 1) {
                const QString decoded = name + DecodedPictureSuffix;
                if (!SaveDecoded(out.filePath(file), out.filePath(decoded)))
                    return 1;
                qs << "  <file>" << decoded << "</file>\n";
            }
        }
    }
    qs << "</qresource>\n</RCC>\n";

    const TikaremPictures::TPictureInfo* icon = TikaremPictures::FindPicture(TikaremPictures::Icon);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage img = Render(*icon, Art::DrawIcon, size / 256.0);
        if (!Save(img, out.filePath(QStringLiteral("icons/tikarem-%1.png").arg(size))))
            return 1;
    }

    // Written last: the build takes a fresh pictures.qrc as the sign that
    // every picture is there.
    QFile f(out.filePath(QStringLiteral("pictures.qrc")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(qrc.toUtf8()) < 0) {
        std::fprintf(stderr, "tikarem-artgen: cannot write pictures.qrc\n");
        return 1;
    }
    return 0;
}
