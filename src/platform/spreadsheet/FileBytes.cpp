// SPDX-License-Identifier: MIT
#include "FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Readers.h"
#include "text/Decode.h"

namespace quarv::sheet {

namespace {
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void throwTooLarge(const std::string& path, std::uint64_t maxBytes) {
    const std::string megabytes = std::to_string(maxBytes >> 20);
    std::string description = "The workbook is too large to be read (over ";
    description.append(megabytes).append(" MB): ").append(path);
    std::string user = "o livro tem mais de ";
    user.append(megabytes).append(" MB e não pode ser lido: ").append(path);
    failFormat(description, user);
}
}  // namespace

std::string readWholeFile(const std::string& path, std::uint64_t maxBytes) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    // A workbook that cannot be opened is told of as a text data file is.
    if (f.fd < 0) raiseFileOpenError(path, errno);
    const std::uint64_t size = regularFileSize(f.fd, path);
    // The size the file claims is checked before anything is read, so that a
    // huge file is refused at once; the loop below still holds the limit for a
    // file that grows while it is read.
    if (size > maxBytes) throwTooLarge(path, maxBytes);
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseFileReadError(path, errno);
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) throwTooLarge(path, maxBytes);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace quarv::sheet
