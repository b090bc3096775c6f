# SPDX-License-Identifier: MIT
# Strict warnings for the project's own targets; with QUARV_WERROR (CI) a
# warning fails the build.
option(QUARV_WERROR "Treat the strict warnings as errors" OFF)

function(quarv_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow)
  if(QUARV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
