# SPDX-License-Identifier: Apache-2.0
# Runs GENERATOR and compares its output with the committed TABLE byte for byte.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${GENERATOR} OUTPUT_VARIABLE generated RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} exited ${rc}")
endif()
file(READ ${TABLE} committed)
if(NOT generated STREQUAL committed)
  message(FATAL_ERROR "${TABLE} differs from what ${GENERATOR} writes: regenerate it")
endif()
