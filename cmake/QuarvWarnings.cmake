# SPDX-License-Identifier: MIT
# Strict warnings for the project's own targets.
function(quarv_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wconversion -Wshadow -Wno-sign-conversion)
endfunction()
