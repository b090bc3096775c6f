// SPDX-License-Identifier: MIT
#include "MachineIdKeySource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace quarv {

namespace {

// The id is 32 hex digits and a line feed; only the first 8 count.
std::string readHead(const std::string& path) {
    // Reads at most the first 16 bytes, looping over short reads; a file that cannot be opened, or
    // is not a regular file, gives an empty string.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[16];
        std::size_t got = 0;
        while (got < sizeof buf) {
            const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.assign(buf, got);
    }
    ::close(fd);
    return text;
}

// The value of one hex digit in either letter case, -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Folds the first eight digits into 32 bits, four bits per digit: "0a1b2c3d..." gives 0x0A1B2C3D.
// A non-hex character among them gives 0, as does a text shorter than eight.
std::uint32_t machineIdSerial(const std::string& text) {
    if (text.size() < 8) return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) return 0;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// The root path is ignored: the number depends only on the file at path_, which is read again on
// each call.
std::uint32_t MachineIdKeySource::VolumeSerial(const std::string&) { return machineIdSerial(readHead(path_)); }

void installMachineKeySource() { setMachineKeySource(std::make_shared<MachineIdKeySource>()); }

}  // namespace quarv
