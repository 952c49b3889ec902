# Run by cmake --install after the headers are copied: their includes of one
# another become <kdx/...>, so that a user's -I<prefix>/include finds them.
file(GLOB_RECURSE headers "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KDX_INCLUDE_DIR}/*.h")
foreach(header IN LISTS headers)
  file(READ "${header}" text)
  string(REGEX REPLACE "#include \"((platform|runtime|design|widgets)/[^\"]*)\"" "#include <kdx/\\1>" text "${text}")
  file(WRITE "${header}" "${text}")
endforeach()
