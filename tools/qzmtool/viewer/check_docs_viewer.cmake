# Fails when the committed docs/viewer.html is not the page the build makes
# from viewer.html: cmake -DBUILT=... -DCOMMITTED=... -P check_docs_viewer.cmake
file(READ "${BUILT}" built)
file(READ "${COMMITTED}" committed)
if(NOT built STREQUAL committed)
  message(FATAL_ERROR "docs/viewer.html differs from the page built from tools/qzmtool/viewer/viewer.html; "
                      "bring it up to date with: cmake --build build --target update-docs-viewer")
endif()
