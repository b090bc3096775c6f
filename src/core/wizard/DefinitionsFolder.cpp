// SPDX-License-Identifier: MIT
#include "wizard/DefinitionsFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "errors/VbError.h"

namespace quarv {

namespace fs = std::filesystem;

std::string definitionsFolder(const std::string& ownFolder, const std::string& folder) {
    if (folder.empty()) return ownFolder;
    if (folder.front() == '/') return folder;
    return ownFolder + "/" + folder;
}

std::string definitionsPath(const std::string& ownFolder, const std::string& folder, const std::string& name) {
    return definitionsFolder(ownFolder, folder) + "/" + name;
}

namespace {

bool endsWithInf(std::string_view name) {
    if (name.size() < 4) return false;
    const auto tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'i' && (tail[2] | 0x20) == 'n' && (tail[3] | 0x20) == 'f';
}

[[noreturn]] void raiseFromErrno(int err, const std::string& path) {
    const std::int32_t number = err == ENOENT    ? vberr::PathNotFound
                                : err == EACCES || err == EPERM || err == EROFS ? vberr::PermissionDenied
                                                                                : vberr::PathFileAccess;
    throw VbError(number, standardDescription(number) + ": " + path + " (" + std::strerror(err) + ")");
}

}  // namespace

std::vector<std::string> listDefinitionsFiles(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) raiseFromErrno(ec.value(), dir);
    for (const auto& entry : it) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        std::string name = entry.path().filename().string();
        if (endsWithInf(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

const char* refusedNewName(std::string_view name) {
    if (name == "." || name == "..") return "O nome não pode ser \".\" nem \"..\".";
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "O nome não pode conter barras (/ ou \\).";
    if (name.find('\0') != std::string_view::npos) return "O nome não pode conter o carácter nulo.";
    return nullptr;
}

bool createEmptyFileExclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        raiseFromErrno(errno, path);
    }
    ::close(fd);
    return true;
}

}  // namespace quarv
