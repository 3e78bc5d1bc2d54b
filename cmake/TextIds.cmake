# Writes the named ids of the numbered texts: every line "n<TAB>name<TAB>Spanish<TAB>English" of
# the text table gives TextId::name = n. Run by the build: cmake -DTABLE=texts.tsv -DOUT=TextIds.h -P
cmake_minimum_required(VERSION 3.22)
file(READ "${TABLE}" table)
# Only the number and the name are read; the texts may hold anything.
string(REGEX MATCHALL "(^|\n)[0-9]+\t[A-Za-z][A-Za-z0-9]*\t" entries "${table}")
set(body "")
set(seen_names "")
set(seen_numbers "")
foreach(entry IN LISTS entries)
  string(STRIP "${entry}" entry)
  string(REPLACE "\t" ";" fields "${entry}")
  list(GET fields 0 number)
  list(GET fields 1 name)
  if(name IN_LIST seen_names)
    message(FATAL_ERROR "${TABLE}: the name ${name} is given twice")
  endif()
  if(number IN_LIST seen_numbers)
    message(FATAL_ERROR "${TABLE}: text ${number} is listed twice")
  endif()
  list(APPEND seen_names ${name})
  list(APPEND seen_numbers ${number})
  string(APPEND body "    ${name} = ${number},\n")
endforeach()
# Every text line must carry a name.
string(REGEX MATCHALL "(^|\n)[0-9]+\t" numbered "${table}")
list(LENGTH numbered all)
list(LENGTH entries named)
if(NOT all EQUAL named)
  message(FATAL_ERROR "${TABLE}: ${all} texts but ${named} names; every text needs a name")
endif()
set(header "// Generated from resources/texts.tsv by cmake/TextIds.cmake at build time.
#pragma once

namespace kelvaro {

// The numbered texts of the user interface by name; the value is the text's number n.
enum class TextId : int
{
${body}};

} // namespace kelvaro
")
# Rewritten only when it changes, so a change to a text alone rebuilds nothing.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT "${old}" STREQUAL "${header}")
  file(WRITE "${OUT}" "${header}")
endif()
