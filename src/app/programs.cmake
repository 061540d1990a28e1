# skerryclient: the GTK + WebKitGTK window. skerryclient-devhost: the same application served over
# loopback HTTP, without GTK. Both embed the front-end asset table.
pkg_check_modules(DEVHOST_HTTP REQUIRED IMPORTED_TARGET cpp-httplib)

# The application's composition: the shell, its plugins, the state and the command table put
# together at start-up. Only the programs (and the window tests) sit above it.
add_library(skerry_app STATIC ${CMAKE_CURRENT_SOURCE_DIR}/startup.cpp)
target_link_libraries(skerry_app PUBLIC skerry_lib)

add_executable(skerryclient-devhost
  ${CMAKE_CURRENT_SOURCE_DIR}/devhost/main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/devhost/options.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/devhost/event_stream.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/devhost/devhost_runner.cpp)
target_include_directories(skerryclient-devhost PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(skerryclient-devhost PRIVATE skerry_app PkgConfig::DEVHOST_HTTP)
skerry_embed_assets(skerryclient-devhost)

if(SKERRY_BUILD_GTK)
  file(GLOB gtk_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/gtk/*.cpp)
  # Object files, so that the module libraries linked after them find run_application.
  add_library(skerry_shell_gtk OBJECT ${gtk_sources})
  target_link_libraries(skerry_shell_gtk PUBLIC skerry_shell PkgConfig::WEBKIT)

  add_executable(skerryclient ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(skerryclient PRIVATE skerry_app skerry_shell_gtk)
  skerry_embed_assets(skerryclient)
endif()

# The install layout's resource folder beside the programs (<prefix>/bin -> <prefix>/share/skerryclient):
# in a build tree it is the source tree's resources/ when there is one.
set(skerry_resource_dir ${CMAKE_CURRENT_BINARY_DIR}/../share/skerryclient)
if(EXISTS ${PROJECT_SOURCE_DIR}/resources AND NOT EXISTS ${skerry_resource_dir})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/../share)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources ${skerry_resource_dir} SYMBOLIC)
elseif(NOT EXISTS ${skerry_resource_dir})
  file(MAKE_DIRECTORY ${skerry_resource_dir})
endif()
