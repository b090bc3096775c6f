// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace quarv {

// The progress display of one reading. The reader calls Iniciar once with 1
// when it starts, once more with the real total, setvalor(1) after each record
// and terminar at the end (also on the error path). Implementations throttle
// what they draw; the calls themselves must stay cheap.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void Iniciar(std::int64_t maximum, std::string_view message, std::string_view title) = 0;
    virtual void setvalor(std::int64_t value) = 0;
    virtual void terminar() = 0;
};

using ProgressFactory = std::function<std::unique_ptr<Progress>()>;

inline constexpr std::string_view kProgressMessage = "Lendo os registos, aguarde alguns momentos . . .";
inline constexpr std::string_view kProgressTitle = "Processamento";

}  // namespace quarv
