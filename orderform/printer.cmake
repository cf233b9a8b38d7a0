# Printing through CUPS. The program links only the small back end that
# starts adaptix-print; libcups lives in adaptix-print alone, so the static
# program never loads it.
add_library(printer_linux STATIC ${CMAKE_CURRENT_LIST_DIR}/printer_cups.cpp)
target_compile_options(printer_linux PRIVATE ${ADAPTIX_PROGRAM_FLAGS})

# libcups2-dev has no pkg-config file: cups-config gives the flags.
find_program(CUPS_CONFIG cups-config)
if(CUPS_CONFIG)
  execute_process(COMMAND ${CUPS_CONFIG} --cflags OUTPUT_VARIABLE CUPS_CFLAGS
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CUPS_CONFIG} --libs OUTPUT_VARIABLE CUPS_LIBS
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(CUPS_CFLAGS UNIX_COMMAND "${CUPS_CFLAGS}")
  separate_arguments(CUPS_LIBS UNIX_COMMAND "${CUPS_LIBS}")
  # Next to the program (the top of the build tree), where prnOpen looks.
  add_executable(adaptix-print ${CMAKE_CURRENT_LIST_DIR}/print_job.cpp)
  set_target_properties(adaptix-print PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_compile_options(adaptix-print PRIVATE ${CUPS_CFLAGS} ${ADAPTIX_PROGRAM_FLAGS})
  target_link_libraries(adaptix-print PRIVATE ${CUPS_LIBS})
  # Building the program builds its print program too.
  add_dependencies(printer_linux adaptix-print)
else()
  message(WARNING "cups-config not found: adaptix-print is not built, printing reports not ready")
endif()
