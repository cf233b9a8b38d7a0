# The browser page: build/web/, static files that any web server can serve.
# It needs the emulator from the npm package `emulators` (npm ci at the top
# of the source tree), so it is a target of its own, not part of the build.
set(ADAPTIX_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(emulators_dist ${CMAKE_SOURCE_DIR}/node_modules/emulators/dist)

# SCREEN.COM, the page's resident helper: the text screen at each key read.
add_library(web_screen_objects OBJECT ${CMAKE_CURRENT_LIST_DIR}/screen.S)
target_compile_options(web_screen_objects PRIVATE ${ADAPTIX_DOS_ASM_FLAGS})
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
if(EXISTS ${emulators_dist}/emulators.js)
  add_custom_command(
    OUTPUT ${ADAPTIX_WEB_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ADAPTIX_WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${web_files} ${ADAPTIX_WEB_DIR}
    DEPENDS ${web_files} adaptix-dos web_screen
    VERBATIM)
  add_custom_target(adaptix-web DEPENDS ${ADAPTIX_WEB_DIR}/index.html)
else()
  add_custom_target(adaptix-web
    COMMAND ${CMAKE_COMMAND} -E echo "adaptix-web needs node_modules/emulators: run npm ci"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
