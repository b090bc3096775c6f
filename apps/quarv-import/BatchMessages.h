// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// Every text the batch command writes itself, in Portuguese, kept together so
// that they can be reviewed and replaced as one. Errors take their texts from
// the component's error table.
namespace quarv::batchtext {

inline constexpr std::string_view kProgram = "quarv-import";

// --help.
std::string help();
// --version.
std::string version();
// The short reminder after a usage error.
inline constexpr std::string_view kUsageHint = "Use 'quarv-import --help' para ver as opções.\n";

// A message of the reading as one line: the pairs of line breaks of the
// wizard's boxes become a space, the doubled quotes around a name single ones.
std::string fromDialog(std::string_view text);

// The hint after a message about the definitions file.
inline constexpr std::string_view kCheckHint = " (quarv-import --check mostra o que corrigir)";

std::string needsValue(std::string_view option);
std::string unknownOption(std::string_view option);
std::string unknownFormat(std::string_view value);
std::string notAWholeNumber(std::string_view option, std::string_view value);
std::string outputIsAnInput(std::string_view output);
std::string cannotWrite(std::string_view output);
inline constexpr std::string_view kExpectedFiles = "indique um ficheiro de definições e um ficheiro de dados";
inline constexpr std::string_view kRecordsNotWritten = "não foi possível escrever os registos";
// The summary at the end: records, bytes written, seconds.
std::string summary(unsigned long long records, unsigned long long bytes, double seconds);

}  // namespace quarv::batchtext
