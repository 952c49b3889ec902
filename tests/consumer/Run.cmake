# Installs the build into a temporary prefix, then configures, builds and
# runs the consumer project against it (readme: a project made of README.md's
# CMake lines and the consumer's program), and reads back what it drew.
# design: kdx design runs from the prefix on the installed samples.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DMODE=cmake|pkgconfig|readme|design
#         -DCXX=... [-DFLAGS=...] -P Run.cmake
include(${SOURCE_DIR}/tests/consumer/Prefix.cmake)
if(MODE STREQUAL "design")
  # kdx design from the prefix alone, on the installed sample form: the
  # window's picture must show the form's barcodes, read back by zbar.
  set(ENV{QT_QPA_PLATFORM} offscreen)
  run(${prefix}/bin/kdx design ${prefix}/share/kdx/samples/barcodes.kfm --list --screenshot ${WORK_DIR}/design.png)
  execute_process(COMMAND zbarimg -q ${WORK_DIR}/design.png RESULT_VARIABLE rc OUTPUT_VARIABLE decoded)
  if(NOT decoded MATCHES "CODE-128:KDX-2026" OR NOT decoded MATCHES "CODE-39:A12")
    message(FATAL_ERROR "the installed kdx design shows '${decoded}' (zbarimg status ${rc})")
  endif()
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()
# The project is built from a copy: nothing of the source tree is used.
set(project ${WORK_DIR}/project)
file(COPY ${SOURCE_DIR}/tests/consumer/ DESTINATION ${project} PATTERN *.cmake EXCLUDE)
if(MODE STREQUAL "readme")
  # The README's own CMake lines, as a user copies them into a project.
  file(READ ${SOURCE_DIR}/README.md readme_text)
  string(FIND "${readme_text}" "## Using the library from another project" at)
  string(SUBSTRING "${readme_text}" ${at} -1 readme_text)
  if(NOT readme_text MATCHES "```cmake\n([^`]*)```")
    message(FATAL_ERROR "README.md shows no CMake lines under 'Using the library from another project'")
  endif()
  file(WRITE ${project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\nproject(App LANGUAGES CXX)\n"
       "add_executable(app main.cpp)\n${CMAKE_MATCH_1}")
  # The program of "Using the library", as a user copies it.
  file(READ ${SOURCE_DIR}/README.md readme_text)
  string(FIND "${readme_text}" "## Using the library\n" at)
  string(SUBSTRING "${readme_text}" ${at} -1 readme_text)
  if(at EQUAL -1 OR NOT readme_text MATCHES "```cpp\n([^`]*)```")
    message(FATAL_ERROR "README.md shows no program under 'Using the library'")
  endif()
  file(WRITE ${project}/main.cpp "${CMAKE_MATCH_1}")
endif()
set(args -S ${project} -B ${WORK_DIR}/build -DCMAKE_CXX_COMPILER=${CXX}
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
if(MODE STREQUAL "readme")
  # It writes the first of its labels and refuses the second.
  execute_process(COMMAND ${WORK_DIR}/build/app ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err MATCHES "4006381333932 refused \\(InvalidData\\): EAN-13 check digit")
    message(FATAL_ERROR "the README's program: status ${rc}\n${out}\n${err}")
  endif()
  execute_process(COMMAND zbarimg -q ${WORK_DIR}/400638133393.png RESULT_VARIABLE rc OUTPUT_VARIABLE decoded)
  if(NOT decoded STREQUAL "EAN-13:4006381333931\n")
    message(FATAL_ERROR "the README's label reads as '${decoded}' (zbarimg status ${rc})")
  endif()
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
else()
  run(${WORK_DIR}/build/consumer ${WORK_DIR}/symbol.png)
endif()
if(NOT EXISTS ${WORK_DIR}/symbol.png)
  message(FATAL_ERROR "the consumer wrote no symbol")
endif()
# What it drew must read back as its data.
execute_process(COMMAND zbarimg -q ${WORK_DIR}/symbol.png RESULT_VARIABLE rc OUTPUT_VARIABLE decoded)
if(NOT rc EQUAL 0 OR NOT decoded MATCHES "^CODE-39:KDX-1")
  message(FATAL_ERROR "the consumer's symbol reads as '${decoded}' (zbarimg status ${rc}), not CODE-39:KDX-1...")
endif()
if(MODE STREQUAL "pkgconfig")
  # And as the README writes it: one compiler line with pkg-config's flags.
  run(sh -c "${CXX} -std=c++20 ${FLAGS} ${project}/main.cpp $(pkg-config --cflags --libs kdx) \
             -Wl,-rpath,${prefix}/${LIBDIR} -o ${WORK_DIR}/plain && ${WORK_DIR}/plain ${WORK_DIR}/plain.png")
  execute_process(COMMAND zbarimg -q ${WORK_DIR}/plain.png RESULT_VARIABLE rc OUTPUT_VARIABLE decoded)
  if(NOT rc EQUAL 0 OR NOT decoded MATCHES "^CODE-39:KDX-1")
    message(FATAL_ERROR "the plain compiler line's symbol reads as '${decoded}' (zbarimg status ${rc})")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
