// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "modEncriptSerial/modEncriptSerial.h"

namespace quarv {

// The machine key on Linux: the first 8 hex digits of the machine id read as
// an unsigned 32-bit number. Every volume root gives the same number. A file
// that cannot be read, or does not start with 8 hex digits, gives 0, as a
// failed volume query does.
class MachineIdKeySource : public MachineKeySource {
public:
    explicit MachineIdKeySource(std::string path = "/etc/machine-id") : path_(std::move(path)) {}
    std::uint32_t VolumeSerial(const std::string& rootPath) override;

private:
    std::string path_;
};

// The number of the first 8 hex digits of `text`, or 0 when there are fewer.
std::uint32_t machineIdSerial(const std::string& text);

// Installs MachineIdKeySource as the process's key source. Hosts of the
// component and the batch command call this once at start.
void installMachineKeySource();

}  // namespace quarv
