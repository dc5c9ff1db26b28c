# The optional Assimp reader, compiled once: position-independent hidden
# objects (qzm_assimp_objects) that the library holds, and the same objects
# as the static qzm_assimp that tools link to read every other model format.
# qzm itself never links it.
option(QZM_WITH_ASSIMP "Build the Assimp reader (qzm_assimp) when Assimp is found" ON)
set(QZM_HAVE_ASSIMP OFF)
if(QZM_WITH_ASSIMP)
  find_package(assimp CONFIG QUIET)
  if(assimp_FOUND)
    add_library(qzm_assimp_objects OBJECT src/readers/read_assimp.cpp)
    set_target_properties(qzm_assimp_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
                                                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(qzm_assimp_objects PUBLIC src)
    target_link_libraries(qzm_assimp_objects PUBLIC assimp::assimp)
    add_library(qzm_assimp STATIC $<TARGET_OBJECTS:qzm_assimp_objects>)
    target_include_directories(qzm_assimp PUBLIC src)
    target_link_libraries(qzm_assimp PUBLIC qzmcore assimp::assimp)
    set(QZM_HAVE_ASSIMP ON)
  else()
    message(WARNING "The Assimp reader (qzm_assimp) is not built: Assimp was not found "
                    "(Debian package libassimp-dev); qzm and the library are. "
                    "-DQZM_WITH_ASSIMP=OFF silences this.")
  endif()
endif()
