# Installs the build into a temporary prefix, builds the Qt application in
# tests/consumer-qt against it (once through find_package(Kdx COMPONENTS
# Widgets) and AUTOUIC, once with uic and one compiler line through
# kdx-widgets.pc), runs each offscreen on an SQLite file of three records
# and reads each record's grab back with zbar.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... [-DFLAGS=...]
#         -DSQLITE3=... -DZBARIMG=... -DUIC=... -P Run.cmake
include(${SOURCE_DIR}/tests/consumer/Prefix.cmake)
# The project is built from a copy: nothing of the source tree is used.
set(project ${WORK_DIR}/project)
file(COPY ${SOURCE_DIR}/tests/consumer-qt/ DESTINATION ${project} PATTERN Run.cmake EXCLUDE)
run(${CMAKE_COMMAND} -S ${project} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# Only the installed .pc files are seen, besides the system's (Qt's).
file(GLOB_RECURSE pc ${prefix}/kdx-widgets.pc)
get_filename_component(pcdir "${pc}" DIRECTORY)
get_filename_component(libdir "${pcdir}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pcdir})
execute_process(COMMAND pkg-config --cflags --libs kdx-widgets Qt6Sql RESULT_VARIABLE rc OUTPUT_VARIABLE pcflags
                ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config kdx-widgets: ${err}")
endif()
separate_arguments(pcflags UNIX_COMMAND "${pcflags}")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
file(MAKE_DIRECTORY ${WORK_DIR}/pkgconfig)
run(${UIC} ${project}/RecordForm.ui -o ${WORK_DIR}/pkgconfig/ui_RecordForm.h)
# Qt's headers want position-independent code; the program finds the
# installed libraries through its run path.
run(${CXX} -std=c++20 -fPIC ${flags} -I${WORK_DIR}/pkgconfig ${project}/main.cpp ${pcflags}
    -Wl,-rpath,${libdir} -o ${WORK_DIR}/pkgconfig/records)

# Code 128 with lower case, a space and a slash.
set(values "Kdx-1001" "Widget 2" "QSql/3")
set(sql "CREATE TABLE labels(id INTEGER PRIMARY KEY, code TEXT NOT NULL);")
foreach(value IN LISTS values)
  string(APPEND sql " INSERT INTO labels(code) VALUES('${value}');")
endforeach()
run(${SQLITE3} ${WORK_DIR}/labels.db "${sql}")
# Each record's grab reads as that record's value, and as nothing else.
foreach(program build/records pkgconfig/records)
  set(out ${WORK_DIR}/out/${program})
  file(MAKE_DIRECTORY ${out})
  run(${CMAKE_COMMAND} -E env --unset=QT_SCALE_FACTOR --unset=QT_FONT_DPI QT_QPA_PLATFORM=offscreen
      ${WORK_DIR}/${program} ${WORK_DIR}/labels.db ${out})
  set(n 0)
  foreach(value IN LISTS values)
    math(EXPR n "${n} + 1")
    execute_process(COMMAND ${ZBARIMG} -q ${out}/record-${n}.png RESULT_VARIABLE rc OUTPUT_VARIABLE decoded)
    if(NOT rc EQUAL 0 OR NOT decoded STREQUAL "CODE-128:${value}\n")
      message(FATAL_ERROR "${program}: record ${n}'s grab reads as '${decoded}' (zbarimg status ${rc}), "
                          "not CODE-128:${value}")
    endif()
    message("${program}: record ${n} reads ${decoded}")
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
