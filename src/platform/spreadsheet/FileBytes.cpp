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
}  // namespace

std::string readWholeFile(const std::string& path, std::uint64_t maxBytes) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (f.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            throw VbError(vberr::FileNotFound, "File not found: " + path);
        }
        throw VbError(vberr::PermissionDenied, "The workbook cannot be opened: " + path);
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        throw VbError(vberr::PathFileAccess, "The workbook path is not a regular file: " + path);
    }
    std::string out;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw VbError(vberr::PermissionDenied, "The workbook cannot be read: " + path);
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            throw VbError(vberr::BadFileFormat, "The workbook is too large to be read (over " +
                                                    std::to_string(maxBytes >> 20) + " MB): " + path);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace quarv::sheet
