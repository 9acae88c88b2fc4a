# Writes a translation (a .po file in UTF-8) as a C++ table of its
# translated messages, for a program that carries its catalogue inside:
#
#   cmake -DPO=zh_CN.po -DOUTPUT=table.cpp -DNAME=kChinese -P CatalogueTable.cmake
#
# The table is `extern const console::system::Translation NAME[]`, ending in
# a pair of nulls. A .po file's strings are C string literals already, so
# they are copied as they stand. Fuzzy, untranslated and obsolete entries
# are left out, and so is the header (the entry whose msgid is empty), as
# msgfmt leaves them out of a compiled catalogue. An entry with a context
# or plural forms stops the build: _() looks a message up by itself alone.
cmake_policy(VERSION 3.25)  # quoted arguments of if() are strings, never variables

# Read whole and split at line ends by hand: CMake's lists would also split
# at a semicolon and join across brackets, so those (and backslashes) are
# stood in for until the table is written.
file(READ ${PO} text)
string(REPLACE "\\" "@BACKSLASH@" text "${text}")
string(REPLACE ";" "@SEMICOLON@" text "${text}")
string(REPLACE "[" "@OPEN@" text "${text}")
string(REPLACE "]" "@CLOSE@" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(entries "")
set(part "")
set(msgid "")
set(msgstr "")
set(fuzzy OFF)
macro(flush_entry)
  if(NOT msgid STREQUAL "" AND NOT msgid STREQUAL "\"\"" AND NOT msgstr STREQUAL "" AND NOT msgstr STREQUAL "\"\"" AND NOT fuzzy)
    string(APPEND entries "    {${msgid},\n     ${msgstr}},\n")
  endif()
  set(msgid "")
  set(msgstr "")
  set(part "")
  set(fuzzy OFF)
endmacro()
foreach(line IN LISTS lines)
  # An entry's translation ends at the first line that does not go on with
  # it: a blank line, or the comments or msgid of the next entry. The
  # entry is written out there, before a "#, fuzzy" of the next one is read.
  if(part STREQUAL "msgstr" AND NOT line MATCHES "^\"")
    flush_entry()
  endif()
  if(line MATCHES "^#,.*fuzzy")
    set(fuzzy ON)
  elseif(line MATCHES "^#")
    # a comment, or an obsolete entry (#~)
  elseif(line MATCHES "^(msgctxt|msgid_plural|msgstr@OPEN@)")
    # A table entry is one message and one translation, as _() looks it up.
    message(FATAL_ERROR "${PO}: '${line}': contexts and plural forms have no place in the table")
  elseif(line MATCHES "^msgid (\".*\")$")
    set(part msgid)
    set(msgid "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^msgstr (\".*\")$")
    set(part msgstr)
    set(msgstr "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^(\".*\")$")
    if(part STREQUAL "msgid")
      string(APPEND msgid " ${CMAKE_MATCH_1}")
    elseif(part STREQUAL "msgstr")
      string(APPEND msgstr " ${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
flush_entry()
string(REPLACE "@BACKSLASH@" "\\" entries "${entries}")
string(REPLACE "@OPEN@" "[" entries "${entries}")
string(REPLACE "@CLOSE@" "]" entries "${entries}")
string(REPLACE "@SEMICOLON@" ";" entries "${entries}")
file(WRITE ${OUTPUT}.new "// Generated from ${PO} by cmake/CatalogueTable.cmake: do not edit.
#include \"console/system.hpp\"

namespace console::system {

extern const Translation ${NAME}[] = {
${entries}    {nullptr, nullptr},
};

}  // namespace console::system
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
