# qzm_meshopt: fitting oversized models and cache ordering on top of
# meshoptimizer. Optional, built only when meshoptimizer is found; qzm itself
# never links it. Compiled once, as position-independent hidden objects
# (qzm_meshopt_objects) that the library holds and qzm_meshopt archives.
option(QZM_WITH_MESHOPT "Build qzm_meshopt when meshoptimizer is found" ON)

if(QZM_WITH_MESHOPT)
  find_package(meshoptimizer CONFIG QUIET)
  if(TARGET meshoptimizer::meshoptimizer)
    set(QZM_MESHOPT_LIBRARY meshoptimizer::meshoptimizer)
  else()
    # an installation without the CMake package: the header and the library
    find_path(QZM_MESHOPT_INCLUDE_DIR meshoptimizer.h)
    find_library(QZM_MESHOPT_LIB meshoptimizer)
    if(QZM_MESHOPT_INCLUDE_DIR AND QZM_MESHOPT_LIB)
      add_library(qzm_meshoptimizer_found UNKNOWN IMPORTED)
      set_target_properties(qzm_meshoptimizer_found PROPERTIES
                            IMPORTED_LOCATION ${QZM_MESHOPT_LIB}
                            INTERFACE_INCLUDE_DIRECTORIES ${QZM_MESHOPT_INCLUDE_DIR})
      set(QZM_MESHOPT_LIBRARY qzm_meshoptimizer_found)
    endif()
  endif()

  if(QZM_MESHOPT_LIBRARY)
    add_library(qzm_meshopt_objects OBJECT src/geometry/mesh_optimize.cpp)
    set_target_properties(qzm_meshopt_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
                                                         CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(qzm_meshopt_objects PUBLIC src)
    target_link_libraries(qzm_meshopt_objects PRIVATE ${QZM_MESHOPT_LIBRARY})
    add_library(qzm_meshopt STATIC $<TARGET_OBJECTS:qzm_meshopt_objects>)
    target_include_directories(qzm_meshopt PUBLIC src)
    target_link_libraries(qzm_meshopt PUBLIC qzmcore PRIVATE ${QZM_MESHOPT_LIBRARY})
  else()
    message(WARNING "qzm_meshopt is not built: meshoptimizer was not found (Debian package "
                    "libmeshoptimizer-dev); qzm is built without it. -DQZM_WITH_MESHOPT=OFF silences this.")
  endif()
endif()
