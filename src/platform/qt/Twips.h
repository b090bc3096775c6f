// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

namespace quarv::qt {

// The form's layout is given in twips; the window uses 15 twips to a pixel.
constexpr int tw(int twips) { return twips >= 0 ? (twips + 7) / 15 : -((-twips + 7) / 15); }

inline QRect twRect(int left, int top, int width, int height) {
    return QRect(tw(left), tw(top), tw(width), tw(height));
}

}  // namespace quarv::qt
