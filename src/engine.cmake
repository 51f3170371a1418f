# The platform layer, the renaming engine and the settings store: Qt Core only. Included
# by the program's build and by the fuzz targets' own project, which instrument the same
# target.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/platform ${CMAKE_CURRENT_BINARY_DIR}/platform)

add_library(quillet_engine STATIC)
target_link_libraries(quillet_engine PUBLIC quillet_platform Qt6::Core)
target_include_directories(quillet_engine PUBLIC ${CMAKE_CURRENT_LIST_DIR})
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/run ${CMAKE_CURRENT_BINARY_DIR}/run)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/settings ${CMAKE_CURRENT_BINARY_DIR}/settings)

# The run copies ahead on threads of its own.
find_package(Threads REQUIRED)
target_link_libraries(quillet_engine PUBLIC Threads::Threads)
