# cmake -DDIR=build/web -DFILES="a;b" -P compress.cmake
# Beside each large file of the page, NAME.gz (gzip -9, no name or time in
# it, so that the same file makes the same copy), and files.json with each
# file's size and its copy's: the page's progress bar needs the sizes where
# the server compresses on its own and gives no length.
set(sizes "")
foreach(name IN LISTS FILES)
  set(file ${DIR}/${name})
  if(NOT EXISTS ${file}.gz OR ${file} IS_NEWER_THAN ${file}.gz)
    execute_process(COMMAND gzip -9 -n -c ${file} OUTPUT_FILE ${file}.gz.part RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${file}: ${failed}")
    endif()
    file(RENAME ${file}.gz.part ${file}.gz)
  endif()
  file(SIZE ${file} plain)
  file(SIZE ${file}.gz packed)
  list(APPEND sizes "\"${name}\": [${plain}, ${packed}]")
endforeach()
list(JOIN sizes ",\n  " sizes)
file(WRITE ${DIR}/files.json.part "{\n  ${sizes}\n}\n")
file(COPY_FILE ${DIR}/files.json.part ${DIR}/files.json ONLY_IF_DIFFERENT)
file(REMOVE ${DIR}/files.json.part)
