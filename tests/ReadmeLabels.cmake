# Checks the README's table of test labels against CTest: the table must name exactly the labels
# the tests carry, and every test must carry one, since people pick an area with `ctest -L` from
# that table. Run in the build directory:
#   cmake -DREADME=README.md -DCTEST=ctest -P ReadmeLabels.cmake

# The table starts at its "| Label |" header and ends at the first line that is not a table row.
file(STRINGS "${README}" lines ENCODING UTF-8)
set(readme_labels)
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(NOT in_table)
    if(line MATCHES "^\\| *Label *\\|")
      set(in_table TRUE)
    endif()
    continue()
  endif()
  if(NOT line MATCHES "^\\|")
    break()
  endif()
  if(line MATCHES "^\\|[-: |]*$")
    continue()
  endif()
  if(NOT line MATCHES "^\\| *([^ |]+) *\\|")
    message(FATAL_ERROR "README: a row of the label table without a label: ${line}")
  endif()
  list(APPEND readme_labels "${CMAKE_MATCH_1}")
endforeach()
if(NOT readme_labels)
  message(FATAL_ERROR "README: no table of test labels (a \"| Label |\" header) in ${README}")
endif()

execute_process(COMMAND "${CTEST}" --print-labels
                OUTPUT_VARIABLE printed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest --print-labels failed (${status})")
endif()
# The labels are listed one per line, indented, after "All Labels:".
string(REGEX REPLACE ".*All Labels:" "" printed "${printed}")
string(REGEX MATCHALL "[^ \t\r\n]+" ctest_labels "${printed}")

list(SORT readme_labels)
list(SORT ctest_labels)
if(NOT readme_labels STREQUAL ctest_labels)
  set(missing ${ctest_labels})
  list(REMOVE_ITEM missing ${readme_labels})
  set(extra ${readme_labels})
  if(ctest_labels)
    list(REMOVE_ITEM extra ${ctest_labels})
  endif()
  message(FATAL_ERROR "README label table: ${readme_labels}\nCTest labels: ${ctest_labels}\n"
                      "Labels missing from the README: ${missing}\nREADME labels no test carries: ${extra}")
endif()

# A test without a label is left out of every `ctest -L` run of an area.
execute_process(COMMAND "${CTEST}" -N -LE "."
                OUTPUT_VARIABLE unlabelled RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT unlabelled MATCHES "Total Tests: 0")
  message(FATAL_ERROR "Tests without a label:\n${unlabelled}")
endif()
message(STATUS "README labels match CTest: ${ctest_labels}")
