/*
 * Turns a picture's name into its path among the Qt resources, and tells whether a picture is
 * present at that path.
 */
#include "tikarem_resources.h"

#include <QFile>

namespace TikaremPictures {

QString ResourcePath(std::string_view name)
{
    // The prefix is read as Latin-1 and the name as UTF-8, so a name "a" gives ":" + prefix +
    // "/a.png".
    return QStringLiteral(":") + QString::fromLatin1(ResourcePrefix) + QStringLiteral("/") +
           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(".png");
}

bool IsAvailable(std::string_view name) { return QFile::exists(ResourcePath(name)); }

} // namespace TikaremPictures
