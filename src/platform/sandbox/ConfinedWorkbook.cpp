// SPDX-License-Identifier: MIT
#include "ConfinedWorkbook.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "SheetWire.h"
#include "errors/VbError.h"
#include "reading/SpreadsheetDriver.h"

// The process environment, passed whole to the reader by posix_spawn.
extern char** environ;

namespace quarv {

namespace {

// Where the reader is installed relative to the library's folder and to the
// programs' folder (set by the build from the install folders).
#ifndef QUARV_READER_FROM_LIBDIR
#define QUARV_READER_FROM_LIBDIR "../libexec/quarv"
#endif
#ifndef QUARV_READER_FROM_BINDIR
// Used when the build does not define the install-relative folder.
#define QUARV_READER_FROM_BINDIR "../libexec/quarv"
#endif

// Every reading failure becomes a BadFileFormat VbError, with the cause set inside a fixed
// Portuguese sentence.
[[noreturn]] void failReading(const std::string& cause) {
    throw VbError(vberr::BadFileFormat, "O livro não pôde ser lido: " + cause + ".");
}

// Accepts only a regular file this process may execute, so a directory of the same name is
// skipped.
bool isExecutableFile(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Finds the folder of the binary containing findSheetReader: the shared library when it is loaded
// from one, else the executable through /proc/self/exe. The result is an empty path when neither
// is known.
std::filesystem::path ownFolder() {
    Dl_info info{};
    std::error_code ec;
    if (::dladdr(reinterpret_cast<const void*>(&findSheetReader), &info) != 0 && info.dli_fname != nullptr) {
        const auto file = std::filesystem::canonical(info.dli_fname, ec);
        if (!ec) return file.parent_path();
    }
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

class Pipe {
public:
    Pipe() {
        // O_CLOEXEC keeps both ends out of every spawned child. The reader still gets the write
        // end as its standard output, because dup2's new descriptor does not carry the flag.
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            failReading("não foi possível criar o canal do leitor (" + std::generic_category().message(errno) + ")");
    }
    ~Pipe() {
        closeWrite();
        if (fds_[0] >= 0) ::close(fds_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    // Idempotent: the end is set to -1 after closing, so the destructor does not close it twice.
    void closeWrite() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

// Starts the reader with its standard output on `out` and standard input on
// /dev/null, every signal at its default action and none blocked.
pid_t startReader(const std::string& reader, const std::vector<std::string>& args, int out) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // argv[0] is the reader's own path as given in args. posix_spawn takes non-const pointers but
    // does not write through them.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out, 1);
    // All dispositions are reset to default and no signal is blocked, so ignored or blocked
    // signals of the host are not inherited. Limit signals such as SIGXCPU then act on the reader.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno.
    const int rc = ::posix_spawn(&pid, reader.c_str(), &actions, &attr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (rc == ENOENT) failReading(std::string("o leitor de livros (") + kSheetReaderName + ") não foi encontrado");
    if (rc != 0) failReading("o leitor de livros não pôde ser iniciado (" + std::generic_category().message(rc) + ")");
    return pid;
}

struct Answer {
    std::string bytes;
    bool tooLarge = false;
    bool timedOut = false;
};

// Everything the reader writes until it closes its output, at most `maxBytes`
// and for at most `seconds`; the reader is killed when it goes past either.
Answer collect(int in, pid_t pid, std::uint64_t maxBytes, std::uint32_t seconds) {
    Answer answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // A 64 KiB read buffer on the stack.
    char buffer[1 << 16];
    for (;;) {
        // The remaining time is recomputed on every pass, so interrupted polls and partial reads
        // cannot stretch the overall deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            answer.timedOut = true;
            break;
        }
        pollfd p{in, POLLIN, 0};
        // Waits for the remaining time, capped at 60 s per poll. For example, with seconds = 30
        // the first poll waits up to 30000 ms.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        // A poll failure other than EINTR ends collection as if the output had closed.
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means end of file: the reader has closed its output, usually by exiting.
        if (got <= 0) break;
        // Checked before appending, so the buffer never exceeds maxBytes. For example, with 90
        // bytes held, a 20-byte read and a 100-byte limit, the answer is too large.
        if (answer.bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            answer.tooLarge = true;
            break;
        }
        // Measured before the append, so a reservation is attempted on each read up to and
        // including the one that completes the header.
        const bool headerComplete = answer.bytes.size() >= sandbox::kFrameHeaderBytes;
        answer.bytes.append(buffer, static_cast<std::size_t>(got));
        if (!headerComplete) {
            // Room for the whole grid at once rather than by doubling.
            if (const auto total = sandbox::declaredFrameBytes(answer.bytes); total && *total <= maxBytes) {
                answer.bytes.reserve(static_cast<std::size_t>(*total));
            }
        }
    }
    // Killed only on a limit. After end of file or a read error, waitFor simply reaps the reader.
    if (answer.timedOut || answer.tooLarge) ::kill(pid, SIGKILL);
    return answer;
}

// How the reader ended: its wait status, or nullopt when it could not be
// known (a host that ignores SIGCHLD has its children reaped for it).
std::optional<int> waitFor(pid_t pid) {
    int status = 0;
    for (;;) {
        // Retried on EINTR. Any other failure, such as a child already reaped by the host, gives
        // nullopt.
        if (::waitpid(pid, &status, 0) == pid) return status;
        if (errno != EINTR) return std::nullopt;
    }
}

std::string signalName(int sig) {
    // sigabbrev_np gives the name without its SIG prefix, or null for an unknown number.
    const char* abbrev = ::sigabbrev_np(sig);
    return abbrev != nullptr ? std::string("SIG") + abbrev : std::string("?");
}

// Raises the error that says why the reader gave no usable answer.
[[noreturn]] void failEnded(const Answer& answer, std::optional<int> status, const ConfinedReading& reading) {
    // Causes are tested in order: wall time, answer size, signal, exit code, then a damaged
    // answer.
    if (answer.timedOut) failReading("o leitor não terminou em " + std::to_string(reading.wallSeconds) + " s");
    if (answer.tooLarge) failReading("a resposta do leitor excede o tamanho permitido");
    if (status && WIFSIGNALED(*status)) {
        const int sig = WTERMSIG(*status);
        if (sig == SIGXCPU) {
            failReading("excedeu o limite de tempo de processador (" + std::to_string(reading.limits.cpuSeconds) +
                        " s)");
        }
        if (sig == SIGSYS) {
            failReading("o leitor tentou uma operação que não lhe é permitida (sinal " + std::to_string(sig) + ", " +
                        signalName(sig) + ")");
        }
        failReading("o leitor terminou com o sinal " + std::to_string(sig) + " (" + signalName(sig) + ")");
    }
    if (status && WIFEXITED(*status)) {
        const int code = WEXITSTATUS(*status);
        if (code == sandbox::kOutOfMemoryStatus) {
            // memoryBytes >> 20 gives MiB. For example, 536870912 bytes gives 512.
            failReading("excedeu o limite de memória (" + std::to_string(reading.limits.memoryBytes >> 20) + " MB)");
        }
        if (code != 0) failReading("o leitor terminou com o código " + std::to_string(code));
    }
    failReading("a resposta do leitor está incompleta ou danificada");
}

}  // namespace

std::string findSheetReader() {
    // A non-empty value of the environment variable wins, without the executable check applied to
    // the candidates below.
    if (const char* named = std::getenv(kSheetReaderVariable); named != nullptr && *named != '\0') return named;
    const std::filesystem::path folder = ownFolder();
    if (folder.empty()) return {};
    // Tried in order: beside the binary, then relative to the library folder, then relative to the
    // programs' folder. The first executable wins.
    for (const std::filesystem::path& candidate :
         {folder / kSheetReaderName, folder / QUARV_READER_FROM_LIBDIR / kSheetReaderName,
          folder / QUARV_READER_FROM_BINDIR / kSheetReaderName}) {
        // lexically_normal removes the "..". For example, /usr/lib/../libexec/quarv/reader becomes
        // /usr/libexec/quarv/reader.
        if (isExecutableFile(candidate)) return candidate.lexically_normal().string();
    }
    return {};
}

std::unique_ptr<SheetGrid> openWorkbookConfined(const std::string& path, std::uint32_t columns,
                                                const ConfinedReading& reading) {
    // Columns must lie between 1 and kMaxSheetColumns. Zero is rejected.
    if (columns == 0 || columns > kMaxSheetColumns) {
        throw VbError(vberr::InvalidArgument, "Columns to read must lie between 1 and 16384.");
    }
    // An explicit readerPath is used as given; otherwise a search is made.
    const std::string reader = reading.readerPath.empty() ? findSheetReader() : reading.readerPath;
    if (reader.empty()) failReading(std::string("o leitor de livros (") + kSheetReaderName + ") não foi encontrado");

    // The same default limits bound the answer's size here and the decoding below.
    const WorkbookLimits limits;
    Pipe pipe;
    // "--" ends the options, so a path beginning with '-' is still read as a path.
    const pid_t pid = startReader(
        reader,
        {reader, "--columns", std::to_string(columns), "--memory", std::to_string(reading.limits.memoryBytes), "--cpu",
         std::to_string(reading.limits.cpuSeconds), "--", path},
        pipe.writeEnd());
    // The child keeps its own copy. Closing this one lets the reader's exit appear as end of file.
    pipe.closeWrite();
    const Answer answer = collect(pipe.readEnd(), pid, sandbox::maxFrameBytes(limits), reading.wallSeconds);
    // The reader is always reaped, whether it exited on its own or was killed.
    const std::optional<int> status = waitFor(pid);
    // A whole answer counts only from a reader that ended normally: one that
    // was killed after writing may have left anything behind.
    const bool endedWell = !status || (WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // An unknown status still passes, leaving the decoding to judge the answer.
    if (answer.timedOut || answer.tooLarge || !endedWell) failEnded(answer, status, reading);

    // The frame holds a grid, an error reported by the reader (rethrown with its number,
    // description and user text), or a failure of the reader.
    sandbox::Frame frame = sandbox::decodeFrame(answer.bytes, columns, limits);
    if (auto* grid = std::get_if<std::unique_ptr<SheetGrid>>(&frame)) return std::move(*grid);
    if (const auto* error = std::get_if<sandbox::ReaderError>(&frame))
        throw VbError(error->number, error->description, error->userText);
    if (const auto* failure = std::get_if<sandbox::ReaderFailure>(&frame))
        failReading("o leitor falhou (" + failure->text + ")");
    // A frame of none of those kinds is reported as an incomplete or damaged answer.
    failEnded(answer, status, reading);
}

std::shared_ptr<const FormatReader> confinedWorkbookReader(ConfinedReading reading) {
    // reading is copied into the reader function, and each call starts a fresh reader process.
    return spreadsheetReader([reading = std::move(reading)](const std::string& path, std::uint32_t columns) {
        return openWorkbookConfined(path, columns, reading);
    });
}

}  // namespace quarv
