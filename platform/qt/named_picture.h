// The program's pictures, loaded by name from its Qt resources
// (":/pictures/<name>.png"). Callers load a picture each time they draw it;
// loaded pictures are cached, so that costs little.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

// The picture of that name, or an empty picture for a name the program has
// no picture of. On a high-density screen a "<name>@2x.png" beside it is
// taken instead, with a device pixel ratio of 2 (same logical size).
QPixmap LoadNamedPicture(const QString& name);

// Replaces where named pictures come from (tests use pictures of their own);
// an empty source restores the program's resources.
using NamedPictureSource = std::function<QPixmap(const QString& name)>;
void SetNamedPictureSource(NamedPictureSource source);

// Size of a picture in layout pixels (its pixel size divided by its device
// pixel ratio).
QSize PictureSize(const QPixmap& picture);
