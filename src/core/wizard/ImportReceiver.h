// SPDX-License-Identifier: MIT
#pragma once

#include <quarv/ImportReceiver.h>
