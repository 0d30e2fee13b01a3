// A static library between the test and the pictures, as the windows'
// library is between the program and them.
#pragma once

#include <QImage>
#include <string>

// The picture ":/pictures/<name>.png" as a 1x image, or a null image.
QImage ProbePicture(const std::string& name);
