# ADAPTIX.COM: the core and the DOS back ends as 16-bit real-mode code for a
# 386 or later, linked into a flat .COM image by the machine's own g++ and ld.
enable_language(ASM)

# -march=i386: later CPUs' instructions (CMOV) are missing on many PCs and
# in DOSBox's CPU. min-pagesize=0: low addresses such as the command tail
# at 80h are ordinary memory here.
set(ADAPTIX_DOS_FLAGS
  -m16 -march=i386 -Os -ffreestanding -fno-pie -fno-asynchronous-unwind-tables
  -ffunction-sections -fdata-sections
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics --param=min-pagesize=0>)
set(ADAPTIX_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/com.ld)

# Entry code and run time, shared by every DOS program of the project.
add_library(dos_runtime OBJECT dos/start.S dos/runtime.cpp)
target_compile_options(dos_runtime PRIVATE ${ADAPTIX_DOS_FLAGS})

# Links the objects of `objects` (an object library) with the run time into
# <dir>/<name>.COM; `target` builds it. NO_RUNTIME: the objects bring their
# own entry code.
function(add_dos_program target name dir objects)
  set(image ${dir}/${name}.COM)
  set(inputs $<TARGET_OBJECTS:${objects}>)
  set(targets ${objects})
  if(NOT "NO_RUNTIME" IN_LIST ARGN)
    list(PREPEND inputs $<TARGET_OBJECTS:dos_runtime>)
    list(APPEND targets dos_runtime)
  endif()
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${CMAKE_LINKER} -m elf_i386 --orphan-handling=error --gc-sections
            -T ${ADAPTIX_DOS_LINKER_SCRIPT} -o ${image} ${inputs}
    DEPENDS ${targets} ${inputs} ${ADAPTIX_DOS_LINKER_SCRIPT}
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${image})
endfunction()

add_library(adaptix_dos_objects OBJECT
  ${ADAPTIX_CORE_SOURCES}
  report/main.cpp
  console/dos.cpp
  report/detect_dos.cpp
  orderform/printer_dos.cpp)
target_compile_options(adaptix_dos_objects PRIVATE ${ADAPTIX_DOS_FLAGS})
add_dos_program(adaptix-dos ADAPTIX ${CMAKE_BINARY_DIR} adaptix_dos_objects)
