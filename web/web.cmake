# The browser page: build/web/, static files that any web server can serve.
# It needs the emulator from the npm package `emulators` (npm ci at the top
# of the source tree), so it is a target of its own, not part of the build.
set(ADAPTIX_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(emulators_dist ${CMAKE_SOURCE_DIR}/node_modules/emulators/dist)
set(web_files
  ${CMAKE_CURRENT_LIST_DIR}/index.html
  ${CMAKE_CURRENT_LIST_DIR}/adaptix-web.js
  ${emulators_dist}/emulators.js
  ${emulators_dist}/wdosbox-x-jspi.js
  ${emulators_dist}/wdosbox-x-jspi.wasm
  ${CMAKE_BINARY_DIR}/ADAPTIX.COM)
if(EXISTS ${emulators_dist}/emulators.js)
  add_custom_command(
    OUTPUT ${ADAPTIX_WEB_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ADAPTIX_WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${web_files} ${ADAPTIX_WEB_DIR}
    DEPENDS ${web_files} adaptix-dos
    VERBATIM)
  add_custom_target(adaptix-web DEPENDS ${ADAPTIX_WEB_DIR}/index.html)
else()
  add_custom_target(adaptix-web
    COMMAND ${CMAKE_COMMAND} -E echo "adaptix-web needs node_modules/emulators: run npm ci"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
