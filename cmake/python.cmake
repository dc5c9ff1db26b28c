# The Python package qzm (pure Python over libqzm through ctypes): installed
# beside the library it was built with, and tested against the build tree.
set(QZM_PYTHON_INSTALL_DIR "lib/python3/dist-packages" CACHE STRING
    "Folder of the Python package qzm, relative to the prefix or absolute")
install(DIRECTORY python/qzm DESTINATION ${QZM_PYTHON_INSTALL_DIR}
        FILES_MATCHING PATTERN "*.py" PATTERN "_paths.py" EXCLUDE PATTERN "__pycache__" EXCLUDE)

# _paths.py names the library relative to the package, so a moved prefix
# still works; an absolute package folder gets the absolute library path.
set(QZM_PYTHON_LIBRARY_FILE libqzm.so.${PROJECT_VERSION_MAJOR})
if(IS_ABSOLUTE "${QZM_PYTHON_INSTALL_DIR}")
  set(QZM_PYTHON_LIBRARY "${CMAKE_INSTALL_FULL_LIBDIR}/${QZM_PYTHON_LIBRARY_FILE}")
else()
  file(RELATIVE_PATH QZM_PYTHON_LIBRARY /prefix/${QZM_PYTHON_INSTALL_DIR}/qzm
       /prefix/${CMAKE_INSTALL_LIBDIR}/${QZM_PYTHON_LIBRARY_FILE})
endif()
configure_file(python/qzm/_paths.py.in ${CMAKE_CURRENT_BINARY_DIR}/python/_paths.py @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/python/_paths.py DESTINATION ${QZM_PYTHON_INSTALL_DIR}/qzm)

# Under the sanitizers the interpreter would have to load their runtime
# first; the package's own tests run in the plain builds.
if(QZM_TESTS_ENABLED AND NOT QZM_SANITIZE AND NOT QZM_TSAN)
  # Debian's interpreter first: python3-pytest and python3-numpy are its
  find_program(QZM_PYTHON NAMES python3 HINTS /usr/bin)
  if(QZM_PYTHON)
    add_test(NAME Python.Package COMMAND ${QZM_PYTHON} ${PROJECT_SOURCE_DIR}/python/tests/run_tests.py)
    set(QZM_PYTHON_TEST_ENV "QZM_LIBRARY=$<TARGET_FILE:qzm_shared>")
    if(TARGET qzmtool)
      list(APPEND QZM_PYTHON_TEST_ENV "QZMTOOL=$<TARGET_FILE:qzmtool>")
    endif()
    set_tests_properties(Python.Package PROPERTIES ENVIRONMENT "${QZM_PYTHON_TEST_ENV}" SKIP_RETURN_CODE 77
                                                   TIMEOUT 600 LABELS "python;slow")
  else()
    message(WARNING "No python3: the Python package is not tested.")
  endif()
endif()
