# SPDX-License-Identifier: Apache-2.0
# The API reference's main page is the README, and the reference has its search.
#   cmake -DHTML=<build>/api-reference/html -P check_api_reference.cmake
file(READ ${HTML}/index.html page)
foreach(text "Quick start" "Which function do I need" "Device build")
  string(FIND "${page}" "${text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${HTML}/index.html does not show the README (no \"${text}\")")
  endif()
endforeach()
if(NOT EXISTS ${HTML}/search/search.js)
  message(FATAL_ERROR "${HTML} has no search (search/search.js)")
endif()
