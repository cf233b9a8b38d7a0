# The Linux terminal console back end.

# The key decoder and the code page 437 tables: pure, no system calls.
add_library(terminal_keys STATIC
  ${CMAKE_CURRENT_LIST_DIR}/keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_glyphs.cpp)
target_compile_options(terminal_keys PRIVATE ${ADAPTIX_PROGRAM_FLAGS})

# The terminal description's reader and formatter: our own, so the program
# needs no terminfo library and checks every byte of the description.
add_library(terminal_info STATIC
  ${CMAKE_CURRENT_LIST_DIR}/terminal_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_format.cpp)
target_compile_options(terminal_info PRIVATE ${ADAPTIX_PROGRAM_FLAGS})

add_library(console_terminal STATIC
  ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_caps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_fallback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_render.cpp)
target_compile_options(console_terminal PRIVATE ${ADAPTIX_PROGRAM_FLAGS})
target_link_libraries(console_terminal PUBLIC terminal_keys terminal_info)
