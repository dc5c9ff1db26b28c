# qzm_obj: Wavefront OBJ through tinyobjloader, faster than the import
# library's OBJ reader. Optional, built only when tinyobjloader is found (else
# OBJ stays with the import library); qzm itself never links it. Compiled once,
# as position-independent hidden objects (qzm_obj_objects) that the library
# holds and qzm_obj archives.
option(QZM_WITH_TINYOBJ "Build qzm_obj when tinyobjloader is found" ON)

if(QZM_WITH_TINYOBJ)
  find_package(tinyobjloader CONFIG QUIET)
  if(TARGET tinyobjloader::tinyobjloader)
    add_library(qzm_obj_objects OBJECT src/readers/read_obj.cpp)
    set_target_properties(qzm_obj_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
                                                     CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(qzm_obj_objects PUBLIC src)
    target_link_libraries(qzm_obj_objects PRIVATE tinyobjloader::tinyobjloader)
    add_library(qzm_obj STATIC $<TARGET_OBJECTS:qzm_obj_objects>)
    target_include_directories(qzm_obj PUBLIC src)
    target_link_libraries(qzm_obj PUBLIC qzmcore PRIVATE tinyobjloader::tinyobjloader)
  else()
    message(WARNING "qzm_obj is not built: tinyobjloader was not found (Debian package "
                    "libtinyobjloader-dev); OBJ is read by the import library. -DQZM_WITH_TINYOBJ=OFF silences this.")
  endif()
endif()
