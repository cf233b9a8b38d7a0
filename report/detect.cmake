# Adapter detection from sysfs, for the Linux program.
add_library(detect_linux STATIC ${CMAKE_CURRENT_LIST_DIR}/detect_linux.cpp)
target_compile_options(detect_linux PRIVATE ${ADAPTIX_PROGRAM_FLAGS})
