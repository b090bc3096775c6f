// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>

namespace quarv::qt {

// The header pictures, drawn here rather than shipped as image files.
QPixmap bannerPicture();     // Image1: 600 x 70
QPixmap bannerEndPicture();  // Image2: 41 x 70

}  // namespace quarv::qt
