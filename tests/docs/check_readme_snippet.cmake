# SPDX-License-Identifier: Apache-2.0
# The README's dlopen snippet compiles as strict C99 without a warning.
# -DREADME=<README.md> -DCC=<C compiler> -DINCLUDE_DIR=<public headers> -DWORK_DIR=<scratch directory>
file(READ "${README}" text)
set(start_marker "```c\n#include <dlfcn.h>\n")
string(FIND "${text}" "${start_marker}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README}: no C block that includes <dlfcn.h>")
endif()
string(LENGTH "```c\n" fence_length)
math(EXPR body_start "${at} + ${fence_length}")
string(SUBSTRING "${text}" ${body_start} -1 rest)
string(FIND "${rest}" "\n```" close)
math(EXPR body_length "${close} + 1")
string(SUBSTRING "${rest}" 0 ${body_length} snippet)
file(WRITE "${WORK_DIR}/readme_dlopen_snippet.c" "${snippet}")
execute_process(
  COMMAND "${CC}" -std=c99 -Wall -Wextra -Wshadow -Wpedantic -Wconversion -Wsign-conversion -Werror
          -I "${INCLUDE_DIR}" -fsyntax-only "${WORK_DIR}/readme_dlopen_snippet.c"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the README's dlopen snippet does not compile cleanly as C99")
endif()
