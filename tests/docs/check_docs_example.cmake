# SPDX-License-Identifier: Apache-2.0
# Checks one worked example of a docs page:
#   - the page shows the example's source verbatim, less its first line when that is the license's SPDX line:
#     the ```c block after "<!-- example: SOURCE_NAME -->";
#   - the page shows what it prints: the ```text block after "<!-- output: SOURCE_NAME -->" equals the
#     standard output of the built example, which must also exit 0.
# -DPAGE=<page.md> -DSOURCE=<example.c> -DSOURCE_NAME=<path shown on the page> -DEXE=<built example>
# [-DEMULATOR=<cross emulator command, a ;-list>]

# The fenced block that follows marker in text, without its fence lines.
function(fenced_block_after text marker fence out)
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE}: no marker ${marker}")
  endif()
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(FIND "${rest}" "${fence}\n" open)
  if(open EQUAL -1)
    message(FATAL_ERROR "${PAGE}: no ${fence} block after ${marker}")
  endif()
  string(LENGTH "${fence}\n" fence_length)
  math(EXPR body_start "${open} + ${fence_length}")
  string(SUBSTRING "${rest}" ${body_start} -1 rest)
  string(FIND "${rest}" "\n```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "${PAGE}: unterminated block after ${marker}")
  endif()
  math(EXPR body_length "${close} + 1")  # keep the block's last newline
  string(SUBSTRING "${rest}" 0 ${body_length} body)
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

file(READ "${PAGE}" page)
file(READ "${SOURCE}" source)
string(REGEX REPLACE "^/\\* SPDX-License-Identifier: [^\n]*\\*/\n" "" source "${source}")

fenced_block_after("${page}" "<!-- example: ${SOURCE_NAME} -->" "```c" shown_source)
if(NOT shown_source STREQUAL source)
  message(FATAL_ERROR "${PAGE} does not show ${SOURCE_NAME} as it is: copy the file into the page")
endif()

fenced_block_after("${page}" "<!-- output: ${SOURCE_NAME} -->" "```text" shown_output)
execute_process(COMMAND ${EMULATOR} "${EXE}" OUTPUT_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SOURCE_NAME} exited with ${result}")
endif()
if(NOT output STREQUAL shown_output)
  message(FATAL_ERROR "${SOURCE_NAME} printed\n${output}\nbut ${PAGE} shows\n${shown_output}")
endif()
message(STATUS "${SOURCE_NAME}: the page shows its source and its output")
