# The Linux terminal console back end.

# The key decoder and the code page 437 tables: pure, no system calls.
add_library(terminal_keys STATIC
  ${CMAKE_CURRENT_LIST_DIR}/keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_glyphs.cpp)
target_compile_options(terminal_keys PRIVATE ${ADAPTIX_PROGRAM_FLAGS})

add_library(console_terminal STATIC
  ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_caps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_render.cpp)
target_compile_options(console_terminal PRIVATE ${ADAPTIX_PROGRAM_FLAGS})
# terminfo through ncurses' tinfo, linked in: the dynamic one alone costs
# the program a noticeable part of its start.
find_library(TINFO_STATIC NAMES libtinfo.a REQUIRED)
find_path(TINFO_INCLUDE NAMES term.h REQUIRED)
target_include_directories(console_terminal PRIVATE ${TINFO_INCLUDE})
target_link_libraries(console_terminal PUBLIC terminal_keys ${TINFO_STATIC})
