// SPDX-License-Identifier: MIT
// The record set a host receives in ImportReceiver::MakeImport.
#pragma once
#include "reading/RecordSet.h"
