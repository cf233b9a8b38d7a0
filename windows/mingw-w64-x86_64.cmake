# Debian's mingw-w64 cross compilers, for 64-bit Windows (x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ADAPTIX_MINGW_TRIPLE x86_64-w64-mingw32)
# The win32-thread variant: nothing of ours uses threads, and the posix one
# would bring libwinpthread along.
find_program(CMAKE_CXX_COMPILER NAMES ${ADAPTIX_MINGW_TRIPLE}-g++-win32 ${ADAPTIX_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ADAPTIX_MINGW_TRIPLE}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${ADAPTIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
