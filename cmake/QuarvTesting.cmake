# SPDX-License-Identifier: MIT
find_package(GTest REQUIRED)
include(GoogleTest)

# quarv_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib... [LABELS l...] [ENV K=V...]
#                [PROPERTIES prop value ...])
# One GoogleTest executable with strict warnings; each TEST becomes a ctest case.
# PROPERTIES are further ctest properties of every case (fixtures, locks).
function(quarv_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;ENV;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  quarv_strict_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quarv_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    QUARV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUARV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props LABELS "${T_LABELS}")
  if(T_ENV)
    # gtest_discover_tests flattens its property list, so a second variable
    # would become a property name and silently drop the properties after it.
    list(LENGTH T_ENV env_count)
    if(env_count GREATER 1)
      message(FATAL_ERROR "quarv_add_test(${T_NAME}): ENV takes one variable; set the others in the test")
    endif()
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  list(APPEND props ${T_PROPERTIES})
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
