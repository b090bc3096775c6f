// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarv {

// One open-file request and its answer. A new request has every text empty
// and every number 0.
struct MSAOF {
    std::string Filter;  // pairs of name and pattern, each ended by NUL, then one more NUL
    std::int32_t FilterIndex = 0;
    std::string InitialDir;  // empty: the platform's default folder
    std::string InitialFile;
    std::string DialogTitle;
    std::string DefaultExtension;
    std::int32_t DialogFlags = 0;
    std::string FullPathReturned;
    std::string FileNameReturned;
    std::int16_t FileOffset = 0;     // where the file name begins in FullPathReturned
    std::int16_t FileExtension = 0;  // where the extension begins (after the dot), 0 without one
};

// What the window's open-file dialog is given: the Qt filter form
// ("Name (pattern pattern);;Name2 (pattern)") instead of the NUL-separated list.
struct OpenFileDialogRequest {
    std::string initialDir;
    std::string initialFile;
    std::string title;
    std::string filter;
    int selectedFilter = 0;  // 0-based
};

// Shows a modal open-file dialog; the chosen path, or nullopt when cancelled.
using OpenFileDialog = std::function<std::optional<std::string>(const OpenFileDialogRequest&)>;

// Builds the NUL-separated filter list from alternating names and patterns:
// a name left without a pattern gets "*.*", and a final "*.*" pair is added
// unless some item is exactly "*.*". An empty list gives the empty text.
std::string MSA_CreateFilterString(const std::vector<std::string>& list);

// Turns a NUL-separated filter list into Qt's form. Windows' "*.*" matches
// every name, so it becomes "*" (Qt's "*.*" wants a dot); ';' between
// patterns becomes a space. An empty list gives the empty text.
std::string qtFilterFromFilterString(std::string_view filter);

// The dialog request made from the record (the form's equivalent of filling
// the platform structure); an empty Filter means the one-item list "All Files".
OpenFileDialogRequest MSAOF_to_OF(const MSAOF& of);

// Copies a chosen path into the answer fields of the record.
void OF_to_MSAOF(const std::string& chosenPath, MSAOF& of);

// Shows the dialog; when a file is chosen fills the answer fields, otherwise
// leaves them as they were. Errors are reported from "MSA_GetOpenFileName".
void MSA_GetOpenFileName(MSAOF& of, const OpenFileDialog& dialog);

// The chosen path without surrounding spaces, or the empty text.
std::string OpenFileName(const std::string& InitialDir, const std::string& DialogTitle, const std::string& FilterName,
                         const std::string& FilterPattern, const OpenFileDialog& dialog);

}  // namespace quarv
