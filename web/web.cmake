# The browser page: build/web/, static files that any web server can serve.
# It needs the emulator from the npm package `emulators` (npm ci at the top
# of the source tree), so it is a target of its own, not part of the build,
# and node_modules is looked at when it is built, not when CMake configures:
# `npm ci` may come before or after the configure.
set(ADAPTIX_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(emulators_dist ${PROJECT_SOURCE_DIR}/node_modules/emulators/dist)

# SCREEN.COM, the page's resident helper: the text screen at each key read.
add_library(web_screen_objects OBJECT ${CMAKE_CURRENT_LIST_DIR}/screen.S)
target_compile_options(web_screen_objects PRIVATE ${ADAPTIX_DOS_ASM_FLAGS})
# It shares the resident helpers' macros with the tests' ones.
target_include_directories(web_screen_objects PRIVATE ${PROJECT_SOURCE_DIR}/dos)
add_dos_program(web_screen SCREEN ${CMAKE_BINARY_DIR} TARGETS web_screen_objects NO_RUNTIME)

# Both builds of the emulator: the one for browsers with WebAssembly JSPI,
# and the Asyncify one that the page fetches only where JSPI is missing.
set(web_files
  ${CMAKE_CURRENT_LIST_DIR}/index.html
  ${CMAKE_CURRENT_LIST_DIR}/adaptix-web.js
  ${emulators_dist}/emulators.js
  ${emulators_dist}/wdosbox-x-jspi.js
  ${emulators_dist}/wdosbox-x-jspi.wasm
  ${emulators_dist}/wdosbox-x.js
  ${emulators_dist}/wdosbox-x.wasm
  ${CMAKE_BINARY_DIR}/ADAPTIX.COM
  ${CMAKE_BINARY_DIR}/SCREEN.COM)
# The large ones also as gzip copies, for servers that compress nothing.
set(web_packed emulators.js wdosbox-x-jspi.js wdosbox-x-jspi.wasm wdosbox-x.js wdosbox-x.wasm)
# Copied each time it is built, only the files that changed.
add_custom_target(adaptix-web
  COMMAND sh -c "test -e '${emulators_dist}/emulators.js' || { echo 'adaptix-web needs the npm package emulators: run npm ci in ${PROJECT_SOURCE_DIR}' >&2; exit 1; }"
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ADAPTIX_WEB_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_files} ${ADAPTIX_WEB_DIR}
  COMMAND ${CMAKE_COMMAND} -DDIR=${ADAPTIX_WEB_DIR} "-DFILES=${web_packed}"
          -P ${CMAKE_CURRENT_LIST_DIR}/compress.cmake
  VERBATIM)
add_dependencies(adaptix-web adaptix-dos web_screen)
