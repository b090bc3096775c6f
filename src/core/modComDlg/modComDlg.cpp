// SPDX-License-Identifier: MIT
#include "modComDlg/modComDlg.h"

#include <limits>

#include "errors/Trap.h"
#include "text/Spaces.h"

namespace quarv {

namespace {

constexpr std::string_view kAllPattern = "*.*";

// "Text\0*.txt\0\0" gives ["Text", "*.txt"]. The first empty item ends the list, so anything after
// a double NUL is ignored, and a text without a final NUL still yields its last item.
std::vector<std::string_view> splitAtNul(std::string_view filter) {
    std::vector<std::string_view> items;
    while (!filter.empty()) {
        const auto nul = filter.find('\0');
        if (nul == 0) break;  // the list's closing NUL
        if (nul == std::string_view::npos) {
            items.push_back(filter);
            break;
        }
        items.push_back(filter.substr(0, nul));
        filter.remove_prefix(nul + 1);
    }
    return items;
}

std::string qtPatterns(std::string_view pattern) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= pattern.size()) {
        auto end = pattern.find(';', pos);
        if (end == std::string_view::npos) end = pattern.size();
        std::string one(TrimSpaces(pattern.substr(pos, end - pos)));
        if (one == kAllPattern) one = "*";
        if (!one.empty()) {
            if (!out.empty()) out += ' ';
            out += one;
        }
        pos = end + 1;
    }
    return out.empty() ? std::string("*") : out;
}

// Offsets above 32767 would not fit in the record's 16-bit fields, so they become 0 instead of
// wrapping.
std::int16_t clampOffset(std::size_t value) {
    return value > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())
               ? std::int16_t{0}
               : static_cast<std::int16_t>(value);
}

}  // namespace

// {"Text", "*.txt"} gives "Text\0*.txt\0*.*\0*.*\0\0": the pair, then the added "*.*" pair, then
// the closing NUL.
std::string MSA_CreateFilterString(const std::vector<std::string>& list) {
    std::string out;
    runTrapped(
        comDlgSite("MSA_CreateFilterString"),
        [&] {
            if (list.empty()) return;
            bool hasAll = false;
            for (const auto& item : list) {
                out += item;
                out += '\0';
                hasAll = hasAll || item == kAllPattern;
            }
            // An odd count means the last name has no pattern, so it gets "*.*". hasAll was
            // computed from the caller's items only, so this added pattern does not stop the extra
            // pair below.
            if (list.size() % 2 == 1) {
                out += kAllPattern;
                out += '\0';
            }
            if (!hasAll) {
                out += kAllPattern;
                out += '\0';
                out += kAllPattern;
                out += '\0';
            }
            // This extra NUL makes the double NUL that splitAtNul treats as the end of the list.
            out += '\0';
        },
        TrapMessage::Composed);
    return out;
}

// Items are read as name/pattern pairs, and a trailing name without a pattern gets "*".
// "Text\0*.txt\0*.*\0*.*\0\0" becomes "Text (*.txt);;*.* (*)".
std::string qtFilterFromFilterString(std::string_view filter) {
    const auto items = splitAtNul(filter);
    std::string out;
    for (std::size_t i = 0; i < items.size(); i += 2) {
        const std::string_view name = items[i];
        const std::string_view pattern = i + 1 < items.size() ? items[i + 1] : kAllPattern;
        if (!out.empty()) out += ";;";
        out += name;
        out += " (";
        out += qtPatterns(pattern);
        out += ')';
    }
    return out;
}

OpenFileDialogRequest MSAOF_to_OF(const MSAOF& of) {
    OpenFileDialogRequest request;
    runTrapped(
        comDlgSite("MSAOF_to_OF"),
        [&] {
            // With no filter, {"All Files"} builds "All Files\0*.*\0*.*\0*.*\0\0", which reaches
            // the dialog as "All Files (*);;*.* (*)".
            const std::string filter = of.Filter.empty() ? MSA_CreateFilterString({"All Files"}) : of.Filter;
            request.filter = qtFilterFromFilterString(filter);
            // The platform counts filters from 1, with 0 meaning the first one.
            request.selectedFilter = of.FilterIndex > 0 ? of.FilterIndex - 1 : 0;
            request.initialDir = of.InitialDir;
            request.initialFile = of.InitialFile;
            request.title = of.DialogTitle;
        },
        TrapMessage::Composed);
    return request;
}

void OF_to_MSAOF(const std::string& chosenPath, MSAOF& of) {
    runTrapped(
        comDlgSite("OF_to_MSAOF"),
        [&] {
            // With no NUL, find gives npos and substr keeps the whole path.
            const auto nul = chosenPath.find('\0');
            of.FullPathReturned = chosenPath.substr(0, nul);
            // Only '/' separates folders, so a path without one is taken as a bare file name at
            // offset 0.
            const auto slash = of.FullPathReturned.rfind('/');
            const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
            of.FileNameReturned = of.FullPathReturned.substr(nameStart);
            // For "/data/a.csv", the slash is at 5, so the name "a.csv" starts at 6. The dot is at
            // 7, so FileExtension is 8.
            of.FileOffset = clampOffset(nameStart);
            const auto dot = of.FullPathReturned.rfind('.');
            // A dot before nameStart belongs to a folder name, so a file without its own dot gets
            // 0.
            of.FileExtension = dot != std::string::npos && dot >= nameStart ? clampOffset(dot + 1) : std::int16_t{0};
        },
        TrapMessage::Composed);
}

void MSA_GetOpenFileName(MSAOF& of, const OpenFileDialog& dialog) {
    runTrapped(
        comDlgSite("MSA_GetOpenFileName"),
        [&] {
            // Without a dialog there is nothing to show, so the call fails with error 5, reported
            // from this site.
            if (!dialog) throw VbError(vberr::InvalidArgument, "No open-file dialog is available");
            const auto chosen = dialog(MSAOF_to_OF(of));
            // A cancelled dialog (nullopt) or an empty path leaves the answer fields as they were.
            if (chosen && !chosen->empty()) OF_to_MSAOF(*chosen, of);
        },
        TrapMessage::Composed);
}

std::string OpenFileName(const std::string& InitialDir, const std::string& DialogTitle, const std::string& FilterName,
                         const std::string& FilterPattern, const OpenFileDialog& dialog) {
    std::string result;
    runTrapped(
        comDlgSite("OpenFileName"),
        [&] {
            // A fresh record has empty answer fields, so a cancelled dialog makes the result "".
            MSAOF of;
            of.InitialDir = InitialDir;
            of.DialogTitle = DialogTitle;
            of.Filter = MSA_CreateFilterString({FilterName, FilterPattern});
            MSA_GetOpenFileName(of, dialog);
            result = std::string(TrimSpaces(of.FullPathReturned));
        },
        TrapMessage::Composed);
    return result;
}

}  // namespace quarv
