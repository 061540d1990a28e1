find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(LibArchive REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(fmt REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)

add_library(skerry_deps INTERFACE)
target_compile_definitions(skerry_deps INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
  SKERRYCLIENT_API_BASE_URL="${SKERRYCLIENT_API_BASE_URL}"
  SKERRYCLIENT_RENDER_BASE_URL="${SKERRYCLIENT_RENDER_BASE_URL}")
target_include_directories(skerry_deps INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(skerry_deps INTERFACE
  Threads::Threads CURL::libcurl OpenSSL::Crypto OpenSSL::SSL nlohmann_json::nlohmann_json
  LibArchive::LibArchive ZLIB::ZLIB PNG::PNG fmt::fmt PkgConfig::BROTLI PkgConfig::RE2 PkgConfig::SECRET)

if(SKERRY_BUILD_GTK)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
endif()
