// SPDX-License-Identifier: MIT
#pragma once

#include <quarv/RecordSet.h>
