# Writes the built-in language texts, the files INPUTS in their order, as one
# C++ string into OUTPUT: the program reads them at start without opening a
# file for each. Run with cmake -P at build time.
set(text "")
foreach(lng IN LISTS INPUTS)
  file(READ "${lng}" part)
  string(APPEND text "${part}")
  if(NOT part MATCHES "\n$")
    string(APPEND text "\n")
  endif()
endforeach()
string(FIND "${text}" ")zmlng\"" marker)
if(NOT marker EQUAL -1)
  message(FATAL_ERROR "A built-in language text holds the end marker of the generated string.")
endif()
file(WRITE "${OUTPUT}.new"
     "// Generated from src/lang/builtin/*.lng by MergeBuiltinTexts.cmake.\n"
     "extern const char ZMBuiltinLanguageTexts[];\n"
     "const char ZMBuiltinLanguageTexts[] = R\"zmlng(${text})zmlng\";\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
