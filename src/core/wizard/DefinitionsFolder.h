// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarv {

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
