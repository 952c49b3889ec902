# Installs the build into a temporary prefix, then configures, builds and
# runs the consumer project against it.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DMODE=cmake|pkgconfig
#         -DCXX=... [-DFLAGS=...] -P Run.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  message("${out}")
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(args -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/build -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
if(MODE STREQUAL "pkgconfig")
  # Only the installed kdx.pc is seen, not a copy elsewhere.
  file(GLOB_RECURSE pc ${prefix}/kdx.pc)
  get_filename_component(pcdir "${pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  list(APPEND args -DKDX_USE_PKGCONFIG=ON)
else()
  list(APPEND args -DCMAKE_PREFIX_PATH=${prefix})
endif()
run(${CMAKE_COMMAND} ${args})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer ${WORK_DIR}/symbol.png)
if(NOT EXISTS ${WORK_DIR}/symbol.png)
  message(FATAL_ERROR "the consumer wrote no symbol")
endif()
# What it drew must read back as its data.
execute_process(COMMAND zbarimg -q ${WORK_DIR}/symbol.png RESULT_VARIABLE rc OUTPUT_VARIABLE decoded)
if(NOT rc EQUAL 0 OR NOT decoded MATCHES "^CODE-39:KDX-1")
  message(FATAL_ERROR "the consumer's symbol reads as '${decoded}' (zbarimg status ${rc}), not CODE-39:KDX-1...")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
