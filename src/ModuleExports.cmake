# Writes the linker's dynamic list of the executable: every symbol the
# modules MODULES (their .so files) name in their dynamic tables, undefined or
# defined. The executable exports those of them it defines, and nothing else:
# a module binds to the executable's functions and objects as before (its
# own copies of inline and template code included, which must stay one with
# the executable's), while the ten thousand other symbols stay out of the
# loader's tables. Run with cmake -P at build time, NM naming the nm program.
set(names "")
foreach(module IN LISTS MODULES)
  execute_process(COMMAND "${NM}" -D --format=posix "${module}"
                  OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "nm could not read ${module}")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  foreach(line IN LISTS lines)
    # "name type [value size]"; a versioned name ends in @VERSION or @@VERSION.
    if(line MATCHES "^([^ @]+)(@[^ ]*)? ")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(text "{\n")
foreach(name IN LISTS names)
  string(APPEND text "  \"${name}\";\n")
endforeach()
string(APPEND text "};\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
