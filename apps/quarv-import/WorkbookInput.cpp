// SPDX-License-Identifier: MIT
#include "WorkbookInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "errors/VbError.h"
#include "reading/Workbook.h"

namespace quarv {

namespace {

// "-" and any existing path that is neither a regular file nor a directory (a pipe, FIFO or device
// such as /dev/stdin) are copied first. A path that stat cannot see goes to `open` unchanged.
bool isStreamed(const std::string& path) {
    if (path == "-") return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// A temporary file that is removed when it goes out of scope.
class SpoolFile {
public:
    // An empty TMPDIR is treated as unset. mkostemp replaces the XXXXXX in path_ in place and
    // opens the file close-on-exec, so child processes do not inherit it.
    SpoolFile() {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/quarv-import-XXXXXX";
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            throw detailedError(vberr::PermissionDenied, "cannot create a temporary file in " + path_,
                                "não foi possível criar um ficheiro temporário para o livro");
        }
    }
    // Closing and unlinking here removes the copy both on return and when a later step throws.
    ~SpoolFile() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    const std::string& path() const noexcept { return path_; }

    // Copies `in` to the end, refusing more than `maxBytes`.
    void copyFrom(int in, std::uint64_t maxBytes) {
        // A 64 KiB stack buffer; reads may return less, and each read is handled on its own.
        char buffer[1 << 16];
        std::uint64_t total = 0;
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n == 0) return;
            if (n < 0) {
                if (errno == EINTR) continue;
                throw detailedError(vberr::PermissionDenied, "the workbook could not be read from its input",
                                    "o livro não pôde ser lido da sua entrada");
            }
            total += static_cast<std::uint64_t>(n);
            // The total is checked before the chunk is written, so the copy never holds more than
            // maxBytes. The message rounds down to MiB: a limit of 200 << 20 reads "200 MB".
            if (total > maxBytes) {
                throw detailedError(vberr::BadFileFormat,
                                    "the workbook is larger than " + std::to_string(maxBytes >> 20) + " MB",
                                    "o livro tem mais de " + std::to_string(maxBytes >> 20) + " MB");
            }
            // Loops over partial writes and retries EINTR. A write returning 0 is treated as a
            // failure, so the loop cannot spin.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(fd_, buffer + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    throw detailedError(vberr::PermissionDenied, "cannot write the temporary copy of the workbook",
                                        "não foi possível guardar a cópia temporária do livro");
                }
                done += w;
            }
        }
    }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

WorkbookOpener withStreamedWorkbooks(WorkbookOpener open) {
    // `open` is moved into the returned opener, which can be called any number of times.
    return [open = std::move(open)](const std::string& path, std::uint32_t columns) {
        if (!isStreamed(path)) return open(path, columns);
        // "-" reuses descriptor 0 without opening anything; other streamed paths are opened by
        // name.
        const int in = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) throw detailedError(vberr::FileNotFound, path);
        // The guard closes the opened descriptor on every exit, including the throws from
        // SpoolFile. Standard input is left open.
        struct CloseInput {
            int fd;
            ~CloseInput() {
                if (fd != STDIN_FILENO) ::close(fd);
            }
        } closeInput{in};
        SpoolFile spool;
        spool.copyFrom(in, WorkbookLimits{}.maxFileBytes);
        // spool is destroyed when this call returns, so the temporary name exists only while
        // `open` runs.
        return open(spool.path(), columns);
    };
}

}  // namespace quarv
