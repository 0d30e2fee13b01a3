/*
 * Loads a named picture from the linked-in resources by its resource path.
 */
#include "artwork_probe.h"

#include <QString>

#include "resources/tikarem_resources.h"

QImage ProbePicture(const std::string& name) { return QImage(TikaremPictures::ResourcePath(name)); }
