# libqzm: the C interface in include/qzm/qzm.h as a shared and a static
# library, with a CMake package (qzm::qzm, qzm::qzm_static) and qzm.pc.
set(QZM_PUBLIC_HEADER_DIR ${PROJECT_SOURCE_DIR}/include)

add_library(qzm_api_objects OBJECT src/lib/load.cpp src/lib/convert_file.cpp src/lib/convert_any.cpp
                                    src/lib/convert_mesh.cpp src/lib/options.cpp src/lib/result.cpp)
set_target_properties(qzm_api_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
                                                 CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(qzm_api_objects PRIVATE QZM_BUILDING_LIBRARY)
target_include_directories(qzm_api_objects PRIVATE src ${QZM_PUBLIC_HEADER_DIR})

# The library converts every input qzmtool convert reads: it holds the same
# objects of the optional libraries' table and readers as the programs link.
set(QZM_LIBRARY_OBJECT_TARGETS qzm_api_objects qzm_core_objects qzm_convert_libraries_objects)
set(QZM_LIBRARY_EXTRA_LINKS)
set(QZM_LIBRARY_PC_LIBS)
if(QZM_HAVE_ASSIMP)
  list(APPEND QZM_LIBRARY_OBJECT_TARGETS qzm_assimp_objects)
  list(APPEND QZM_LIBRARY_EXTRA_LINKS assimp::assimp)
  list(APPEND QZM_LIBRARY_PC_LIBS -lassimp)
endif()
if(TARGET qzm_meshopt)
  list(APPEND QZM_LIBRARY_OBJECT_TARGETS qzm_meshopt_objects)
  list(APPEND QZM_LIBRARY_EXTRA_LINKS ${QZM_MESHOPT_LIBRARY})
  list(APPEND QZM_LIBRARY_PC_LIBS -lmeshoptimizer)
endif()
if(TARGET qzm_obj)
  list(APPEND QZM_LIBRARY_OBJECT_TARGETS qzm_obj_objects)
  list(APPEND QZM_LIBRARY_EXTRA_LINKS tinyobjloader::tinyobjloader)
  list(APPEND QZM_LIBRARY_PC_LIBS -ltinyobjloader)
endif()
set(QZM_LIBRARY_OBJECTS)
foreach(objects ${QZM_LIBRARY_OBJECT_TARGETS})
  list(APPEND QZM_LIBRARY_OBJECTS $<TARGET_OBJECTS:${objects}>)
endforeach()

add_library(qzm_shared SHARED ${QZM_LIBRARY_OBJECTS})
target_link_libraries(qzm_shared PRIVATE ${QZM_LIBRARY_EXTRA_LINKS})
set_target_properties(qzm_shared PROPERTIES OUTPUT_NAME qzm EXPORT_NAME qzm
                                            VERSION ${PROJECT_VERSION}.0 SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(qzm_shared PUBLIC $<BUILD_INTERFACE:${QZM_PUBLIC_HEADER_DIR}>
                                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_options(qzm_shared PRIVATE -Wl,--no-undefined
                    LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/libqzm.map)
set_property(TARGET qzm_shared APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/libqzm.map)

# The static library is one relocatable object whose hidden symbols are made
# local, so the core's names cannot clash with a program's own.
set(QZM_MERGED_OBJECT ${CMAKE_CURRENT_BINARY_DIR}/qzm_merged.o)
find_program(QZM_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY} REQUIRED)
add_custom_command(
  OUTPUT ${QZM_MERGED_OBJECT}
  COMMAND ${CMAKE_LINKER} -r -o ${QZM_MERGED_OBJECT} ${QZM_LIBRARY_OBJECTS}
  COMMAND ${QZM_OBJCOPY} --localize-hidden ${QZM_MERGED_OBJECT}
  DEPENDS ${QZM_LIBRARY_OBJECT_TARGETS} ${QZM_LIBRARY_OBJECTS}
  COMMAND_EXPAND_LISTS
  COMMENT "Merging the library's objects")
add_library(qzm_static STATIC ${QZM_MERGED_OBJECT})
set_source_files_properties(${QZM_MERGED_OBJECT} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
set_target_properties(qzm_static PROPERTIES OUTPUT_NAME qzm EXPORT_NAME qzm_static LINKER_LANGUAGE CXX)
target_include_directories(qzm_static PUBLIC $<BUILD_INTERFACE:${QZM_PUBLIC_HEADER_DIR}>
                                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# the core is C++: a C program linking the archive needs its runtime, and
# the optional libraries by name (an installed package has no targets of them)
string(REPLACE "-l" "" QZM_STATIC_NAMES "${QZM_LIBRARY_PC_LIBS}")
target_link_libraries(qzm_static INTERFACE ${QZM_STATIC_NAMES} stdc++ m)

install(TARGETS qzm_shared qzm_static EXPORT qzmTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/qzm/qzm.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qzm)

include(CMakePackageConfigHelpers)
set(QZM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qzm)
install(EXPORT qzmTargets NAMESPACE qzm:: DESTINATION ${QZM_CMAKE_DIR})
configure_package_config_file(cmake/qzmConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/qzmConfig.cmake
                              INSTALL_DESTINATION ${QZM_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qzmConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qzmConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/qzmConfigVersion.cmake
        DESTINATION ${QZM_CMAKE_DIR})

# relocatable: the prefix is found from where the file lies
file(RELATIVE_PATH QZM_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
list(JOIN QZM_LIBRARY_PC_LIBS " " QZM_PC_LIBS_PRIVATE)
configure_file(cmake/qzm.pc.in ${CMAKE_CURRENT_BINARY_DIR}/qzm.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qzm.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
