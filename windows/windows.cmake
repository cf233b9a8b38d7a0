# Included by the top CMakeLists.txt when mingw-w64 is found: windows/ built
# as a project of its own with the cross toolchain, into build/adaptix.exe
# (and, for the tests, their helpers in build/windows-tests/), then the
# Windows package, build/ADAPTIX-WIN64.ZIP.
include(ExternalProject)
string(REPLACE ";" "|" core_sources "${ADAPTIX_CORE_SOURCES}")
set(ADAPTIX_WINDOWS_EXE ${CMAKE_BINARY_DIR}/adaptix.exe)
ExternalProject_Add(adaptix-windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/windows
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows
  LIST_SEPARATOR |
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/windows/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DADAPTIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DADAPTIX_CORE_SOURCES=${core_sources}
    -DADAPTIX_OUTPUT_DIR=${CMAKE_BINARY_DIR}
    -DADAPTIX_WINDOWS_TEST_HELPERS=${BUILD_TESTING}
  BUILD_ALWAYS ON # its own build knows what changed
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${ADAPTIX_WINDOWS_EXE})

# The package as Windows users get programs: ADAPTIX.EXE, README.TXT and
# LICENSE.TXT with Windows line ends, at the top of the zip.
set(ADAPTIX_WINDOWS_PACKAGE ${CMAKE_BINARY_DIR}/adaptix-win64)
file(READ ${PROJECT_SOURCE_DIR}/doc/copyright licence)
file(READ ${PROJECT_SOURCE_DIR}/doc/copyright-mingw-w64 runtime_licence)
file(READ ${PROJECT_SOURCE_DIR}/doc/README-WINDOWS.TXT readme)
foreach(text licence runtime_licence readme)
  string(REPLACE "\r\n" "\n" ${text} "${${text}}")
  string(REPLACE "\n" "\r\n" ${text} "${${text}}")
endforeach()
file(WRITE ${ADAPTIX_WINDOWS_PACKAGE}/LICENSE.TXT "${licence}\r\n${runtime_licence}")
file(WRITE ${ADAPTIX_WINDOWS_PACKAGE}/README.TXT "${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/copyright
             ${PROJECT_SOURCE_DIR}/doc/copyright-mingw-w64 ${PROJECT_SOURCE_DIR}/doc/README-WINDOWS.TXT)
set(ADAPTIX_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/ADAPTIX-WIN64.ZIP)
# Made afresh with every build (it is small): a file dependency on
# adaptix.exe would be taken for one on the Linux program, adaptix.
add_custom_target(adaptix-windows-zip ALL
  COMMAND ${CMAKE_COMMAND} -E copy ${ADAPTIX_WINDOWS_EXE} ${ADAPTIX_WINDOWS_PACKAGE}/ADAPTIX.EXE
  COMMAND ${CMAKE_COMMAND} -E rm -f ${ADAPTIX_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ADAPTIX_WINDOWS_ZIP} --format=zip
          ADAPTIX.EXE README.TXT LICENSE.TXT
  WORKING_DIRECTORY ${ADAPTIX_WINDOWS_PACKAGE}
  BYPRODUCTS ${ADAPTIX_WINDOWS_ZIP}
  VERBATIM)
add_dependencies(adaptix-windows-zip adaptix-windows)
