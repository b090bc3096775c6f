// SPDX-License-Identifier: MIT
#include "wizard/DefinitionsFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "errors/VbError.h"

namespace quarv {

namespace fs = std::filesystem;

// With own folder "/opt/q", "defs" gives "/opt/q/defs", "/data/defs" stays as given, and "" gives
// "/opt/q".
std::string definitionsFolder(const std::string& ownFolder, const std::string& folder) {
    if (folder.empty()) return ownFolder;
    if (folder.front() == '/') return folder;
    return ownFolder + "/" + folder;
}

namespace {

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// A prefix matches only as a whole path component, so "/usr" and "/usr/lib" match but "/usrx" and
// "/library" do not.
bool isSystemFolder(const std::string& path) {
    for (const std::string_view top : {"/usr", "/lib", "/lib32", "/lib64", "/libx32", "/bin", "/sbin", "/etc"}) {
        if (path.size() >= top.size() && path.compare(0, top.size(), top) == 0 &&
            (path.size() == top.size() || path[top.size()] == '/'))
            return true;
    }
    return false;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

// A relative environment or XDG value is passed over as if unset, and the choice falls through to
// the next step.
std::string chooseDefinitionsBase(const BaseFolderChoice& choice) {
    if (!choice.hostBase.empty()) return choice.hostBase;
    if (isAbsolute(choice.environmentBase)) return choice.environmentBase;
    if (choice.libraryFolderWritable && isAbsolute(choice.libraryFolder) && !isSystemFolder(choice.libraryFolder))
        return choice.libraryFolder;
    if (isAbsolute(choice.xdgDataHome)) return choice.xdgDataHome + "/quarv";
    return choice.home + "/.local/share/quarv";
}

std::string definitionsBaseFor(const std::string& hostBase, const std::string& libraryFolder) {
    BaseFolderChoice choice;
    choice.hostBase = hostBase;
    choice.environmentBase = environment(kDefinitionsBaseVariable);
    choice.libraryFolder = libraryFolder;
    // Creating entries in a folder needs both write and search permission; access checks them for
    // the real user and group IDs.
    choice.libraryFolderWritable = ::access(libraryFolder.c_str(), W_OK | X_OK) == 0;
    choice.xdgDataHome = environment("XDG_DATA_HOME");
    choice.home = environment("HOME");
    return chooseDefinitionsBase(choice);
}

std::string definitionsPath(const std::string& ownFolder, const std::string& folder, const std::string& name) {
    return definitionsFolder(ownFolder, folder) + "/" + name;
}

namespace {

bool endsWithInf(std::string_view name) {
    if (name.size() < 4) return false;
    const auto tail = name.substr(name.size() - 4);
    // OR with 0x20 lowers an ASCII capital ('I' 0x49 becomes 'i' 0x69), so ".INF" and ".Inf" match
    // too.
    return tail[0] == '.' && (tail[1] | 0x20) == 'i' && (tail[2] | 0x20) == 'n' && (tail[3] | 0x20) == 'f';
}

// Names in order with ASCII letter case aside (as a file list shows them);
// names that differ only in case keep a fixed order by their bytes.
bool listedBefore(const std::string& a, const std::string& b) {
    const auto fold = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]);
    }
    // When the folded prefixes are equal, the shorter name comes first. Names that differ only in
    // case fall back to byte order, so "A.inf" (0x41) comes before "a.inf" and the order never
    // depends on the directory's order.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

[[noreturn]] void raiseFromErrno(int err, const std::string& path) {
    // ENOENT maps to PathNotFound; EACCES, EPERM and EROFS map to PermissionDenied; any other
    // errno maps to PathFileAccess.
    const std::int32_t number = err == ENOENT                                   ? vberr::PathNotFound
                                : err == EACCES || err == EPERM || err == EROFS ? vberr::PermissionDenied
                                                                                : vberr::PathFileAccess;
    throw VbError(number,
                  standardDescription(number) + ": " + path + " (" + std::generic_category().message(err) + ")");
}

}  // namespace

std::vector<std::string> listDefinitionsFiles(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form does not throw, so a missing or unreadable folder surfaces as a VbError.
    fs::directory_iterator it(dir, ec);
    if (ec) raiseFromErrno(ec.value(), dir);
    for (const auto& entry : it) {
        std::error_code typeError;
        // An entry whose status cannot be read counts as not regular and is skipped; a symbolic
        // link counts by its target.
        if (!entry.is_regular_file(typeError)) continue;
        std::string name = entry.path().filename().string();
        if (endsWithInf(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), listedBefore);
    return names;
}

// Refuses the two special entries, any slash or backslash, and a NUL, which would end the C path
// string early.
const char* refusedNewName(std::string_view name) {
    if (name == "." || name == "..") return "O nome não pode ser \".\" nem \"..\".";
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "O nome não pode conter barras (/ ou \\).";
    if (name.find('\0') != std::string_view::npos) return "O nome não pode conter o carácter nulo.";
    return nullptr;
}

bool createEmptyFileExclusive(const std::string& path) {
    // O_CREAT with O_EXCL makes the existence test and the creation one step, so an existing file
    // is never opened or truncated; the umask reduces the 0644 mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        raiseFromErrno(errno, path);
    }
    ::close(fd);
    return true;
}

}  // namespace quarv
