// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarv {

// What decides the base folder of relative definitions folders.
struct BaseFolderChoice {
    std::string hostBase;                // set by the host (General::setDefinitionsBase); "" when not
    std::string environmentBase;         // $QUARV_DEFINITIONS_BASE; "" when unset
    std::string libraryFolder;           // the folder of the component's library file
    bool libraryFolderWritable = false;  // whether this user may create folders there
    std::string xdgDataHome;             // $XDG_DATA_HOME; "" when unset
    std::string home;                    // $HOME
};

// The base folder relative definitions folders are created below, first that holds:
//  1. the host's base; 2. the environment's base (absolute paths only, as the
//  XDG variables are);
//  3. the library's own folder, when this user may write there and it is not a
//     system folder (below /usr, /lib, /bin, /sbin or /etc), so that a component shipped in
//     a host application's own folder keeps its definitions beside it, and a
//     system install run by root never writes into the system's library folder;
//  4. $XDG_DATA_HOME/quarv, else $HOME/.local/share/quarv.
std::string chooseDefinitionsBase(const BaseFolderChoice& choice);

// chooseDefinitionsBase with this process's environment and `libraryFolder`'s
// permissions.
std::string definitionsBaseFor(const std::string& hostBase, const std::string& libraryFolder);

// Name of the environment variable that sets the base folder.
inline constexpr const char* kDefinitionsBaseVariable = "QUARV_DEFINITIONS_BASE";

// The folder that holds the definitions files: the component's own folder,
// then `folder` when it is not empty; an absolute `folder` is used as it is.
std::string definitionsFolder(const std::string& ownFolder, const std::string& folder);

// The full path of one definitions file in that folder.
std::string definitionsPath(const std::string& ownFolder, const std::string& folder, const std::string& name);

// Names (without folder) of the regular files of `dir` ending in ".inf",
// letter case ignored, sorted. Throws VbError when the folder cannot be read.
std::vector<std::string> listDefinitionsFiles(const std::string& dir);

// Why a name typed for a new definitions file is refused, or nullptr when it
// is acceptable: a name must stay inside the folder.
const char* refusedNewName(std::string_view name);

// Creates `path` as an empty file, only when nothing of that name exists yet.
// Returns false when it already exists (nothing touched); throws VbError on
// other failures.
bool createEmptyFileExclusive(const std::string& path);

}  // namespace quarv
