// SPDX-License-Identifier: MIT
// The callback interface a host implements to receive the imported records.
#pragma once
#include "wizard/ImportReceiver.h"
