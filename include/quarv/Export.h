// SPDX-License-Identifier: MIT
/// @file
/// @brief The export macro of the component's shared library.
#pragma once

/// Marks a class or function the shared library exports. The library is built
/// with every other symbol hidden, so only what carries this mark is part of
/// its interface.
#if defined(__GNUC__) || defined(__clang__)
#define QUARV_API __attribute__((visibility("default")))
#else
#define QUARV_API
#endif
