# Labels, so that `ctest -L LABEL` runs the tests of what was touched:
#   unit     the code in process: readers, geometry, writer, library, ...
#   e2e      qzm (or a program of the library) run on files: console, status, bytes
#   tools    qzmtool and what compares with it
#   python   the Python package
#   blender  the Blender add-on in headless Blender
#   slow     two seconds or more on two cores, on top of its other labels
include_guard(GLOBAL)

# qzm_label_gtests(TARGET DEFAULT LABELS [MATCH REGEX LABELS]...)
# Labels every test gtest_discover_tests found in TARGET (call it after
# that, in the same folder): DEFAULT, or the LABELS of the last REGEX the
# test's name matches. LABELS are separated by commas ("unit,e2e"). The tests are known only once the program is built,
# so the labels are set by a file ctest reads after the discovered tests.
function(qzm_label_gtests target default_keyword default_labels)
  if(NOT default_keyword STREQUAL "DEFAULT")
    message(FATAL_ERROR "qzm_label_gtests(${target} DEFAULT labels [MATCH regex labels]...)")
  endif()
  set(rules ${ARGN})
  list(LENGTH rules count)
  string(REPLACE "," ";" default_labels "${default_labels}")
  set(body "  set(labels \"${default_labels}\")\n")
  set(at 0)
  while(at LESS count)
    list(SUBLIST rules ${at} 3 rule)
    list(LENGTH rule rule_length)
    list(GET rule 0 keyword)
    if(NOT rule_length EQUAL 3 OR NOT keyword STREQUAL "MATCH")
      message(FATAL_ERROR "qzm_label_gtests(${target}): MATCH takes a regex and labels")
    endif()
    list(GET rule 1 regex)
    list(GET rule 2 labels)
    string(REPLACE "," ";" labels "${labels}")
    string(APPEND body "  if(test MATCHES [==[${regex}]==])\n    set(labels \"${labels}\")\n  endif()\n")
    math(EXPR at "${at} + 3")
  endwhile()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${file}
       "foreach(test IN LISTS ${target}_TESTS)\n${body}  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
