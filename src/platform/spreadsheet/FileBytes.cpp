// SPDX-License-Identifier: MIT
#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "errors/VbError.h"

namespace quarv::sheet {

namespace {
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void throwTooLarge(const std::string& path, std::uint64_t maxBytes) {
    throw VbError(vberr::BadFileFormat,
                  "The workbook is too large to be read (over " + std::to_string(maxBytes >> 20) + " MB): " + path);
}
}  // namespace

std::string readWholeFile(const std::string& path, std::uint64_t maxBytes) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (f.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            throw detailedError(vberr::FileNotFound, path);
        }
        throw VbError(vberr::PermissionDenied, "The workbook cannot be opened: " + path);
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        throw VbError(vberr::PathFileAccess, "The workbook path is not a regular file: " + path);
    }
    // The size the file claims is checked before anything is read, so that a
    // huge file is refused at once; the loop below still holds the limit for a
    // file that grows while it is read.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throwTooLarge(path, maxBytes);
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw VbError(vberr::PermissionDenied, "The workbook cannot be read: " + path);
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) throwTooLarge(path, maxBytes);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace quarv::sheet
