// Where the program's pictures are: ":/pictures/<Name>.png" (and
// "<Name>@2x.png" beside it). Linking tikarem_resources registers them.
#pragma once

#include <QString>
#include <string_view>

#include "tikarem_pictures.h"

namespace TikaremPictures {

// The resource path of a picture name, whether or not the name exists.
QString ResourcePath(std::string_view name);

// True when the resource of that name is linked into the program.
bool IsAvailable(std::string_view name);

} // namespace TikaremPictures
