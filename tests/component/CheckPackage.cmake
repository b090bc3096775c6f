# SPDX-License-Identifier: MIT
# Installs the component into a scratch prefix and builds host projects against
# it the ways a host developer would: the consumer and the example host with
# find_package, the example host again with pkg-config alone (make). Each is run.
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}): ${out} ${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BIN} --prefix ${prefix} --component Unspecified)

# find_package: the consumer, which opens a wizard, and the example host.
foreach(project consumer example)
  if(project STREQUAL "consumer")
    set(source ${SRC})
  else()
    set(source ${EXAMPLE})
  endif()
  run("configure ${project}" ${CMAKE_COMMAND} -S ${source} -B ${WORK}/${project} -G Ninja -DCMAKE_PREFIX_PATH=${prefix})
  run("build ${project}" ${CMAKE_COMMAND} --build ${WORK}/${project})
endforeach()

file(MAKE_DIRECTORY ${WORK}/defs)
run("consumer" ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${WORK}/consumer/consumer ${WORK}/defs)
if(NOT out MATCHES "wizard open: Importação de Teste")
  message(FATAL_ERROR "consumer: ${out}")
endif()

# pkg-config alone: no CMake in the host's build.
file(GLOB pcfile ${prefix}/lib*/pkgconfig/quarv-makeimport.pc ${prefix}/lib/*/pkgconfig/quarv-makeimport.pc)
if(NOT pcfile)
  message(FATAL_ERROR "quarv-makeimport.pc was not installed")
endif()
get_filename_component(pcdir ${pcfile} DIRECTORY)
file(MAKE_DIRECTORY ${WORK}/example-pc)
run("make with pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir}
    make -s -C ${EXAMPLE} OUT=${WORK}/example-pc)

set(expected "headers ${VERSION}, library ${VERSION}, scrambling works")
foreach(binary ${WORK}/example/example-host ${WORK}/example-pc/example-host)
  run("${binary} --version" ${binary} --version)
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "${binary}: '${out}', expected '${expected}'")
  endif()
endforeach()
message(STATUS "${out}")
