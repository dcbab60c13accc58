# The client's portable layers built for Windows, with their unit tests, which run under Wine:
# the shell's interfaces and logic, the configuration, window, menu and navigation code, the
# permission check, the URL parser and the window-state reader and writer, with the Windows
# side of src/platform. Not built: the GTK backend and the process entry that starts it.
#
# Debian has no Windows builds of the libraries these need, so they are built here from
# source: Brotli from Debian's source package (ORVANE_BROTLI_SOURCE_DIR; scripts/windows.sh
# fetches it), GoogleTest from the source that Debian's googletest package installs, and
# nlohmann JSON is headers only. International host names go through Windows' own converter,
# so libidn2 is not needed (src/platform/windows/idna.cpp says why that is safe).
#
# Included from the top-level CMakeLists.txt when the target system is Windows; the targets
# mirror the ones defined there.

enable_language(C)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

set(ORVANE_BROTLI_SOURCE_DIR "" CACHE PATH "Brotli's source tree (scripts/windows.sh fetches Debian's)")
set(ORVANE_JSON_INCLUDE_DIR /usr/include CACHE PATH "The folder that holds nlohmann/json.hpp")
set(ORVANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source tree")
if(NOT EXISTS ${ORVANE_BROTLI_SOURCE_DIR}/c/include/brotli/decode.h)
  message(FATAL_ERROR "ORVANE_BROTLI_SOURCE_DIR must name Brotli's source tree, which has "
                      "c/include/brotli/decode.h; scripts/windows.sh fetches Debian's")
endif()
if(NOT EXISTS ${ORVANE_JSON_INCLUDE_DIR}/nlohmann/json.hpp)
  message(FATAL_ERROR "no nlohmann/json.hpp in ORVANE_JSON_INCLUDE_DIR (${ORVANE_JSON_INCLUDE_DIR})")
endif()

# Windows 10 and later, with the Unicode forms of the API and no min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)
# Self-contained executables: the compiler's runtime DLLs need not be found at run time.
add_link_options(-static)

add_library(orvane_warnings INTERFACE)
target_compile_options(orvane_warnings INTERFACE -Wall -Wextra -Wpedantic
                                                 $<$<BOOL:${ORVANE_WERROR}>:-Werror>)

# Brotli, both halves: the client decodes, the build step and the tests encode.
file(GLOB BROTLI_SOURCES ${ORVANE_BROTLI_SOURCE_DIR}/c/common/*.c
     ${ORVANE_BROTLI_SOURCE_DIR}/c/dec/*.c ${ORVANE_BROTLI_SOURCE_DIR}/c/enc/*.c)
add_library(orvane_brotli STATIC ${BROTLI_SOURCES})
target_include_directories(orvane_brotli SYSTEM PUBLIC ${ORVANE_BROTLI_SOURCE_DIR}/c/include)

# Only the JSON headers, copied apart: the host's /usr/include must stay out of a Windows build.
file(COPY ${ORVANE_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/json-include)
add_library(orvane_json INTERFACE)
target_include_directories(orvane_json SYSTEM INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/json-include)

set(GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(cmake/build_config.h.in ${GENERATED_DIR}/orvane/build_config.h @ONLY)

# The build step that embeds files runs through the emulator (Wine).
add_executable(embed_files tools/embed_files.cpp)
target_link_libraries(embed_files PRIVATE orvane_brotli orvane_warnings)
include(${CMAKE_CURRENT_LIST_DIR}/EmbeddedFiles.cmake)

file(GLOB SHELL_SOURCES CONFIGURE_DEPENDS src/shell/*.cpp src/platform/windows/*.cpp)
add_library(orvane_shell STATIC ${SHELL_SOURCES})
target_include_directories(orvane_shell PUBLIC src ${GENERATED_DIR})
# Sockets, the random source, the host name converter and the known folders.
target_link_libraries(orvane_shell PUBLIC orvane_json ws2_32 bcrypt normaliz shell32 ole32 uuid
                      PRIVATE orvane_warnings)

file(GLOB PROGRAM_SOURCES CONFIGURE_DEPENDS
     src/app/*.cpp src/config/*.cpp src/window/*.cpp src/menu/*.cpp)
list(REMOVE_ITEM PROGRAM_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/app/main.cpp)
add_library(orvane_program STATIC ${PROGRAM_SOURCES}
            ${GENERATED_DIR}/embedded_pages.cpp ${GENERATED_DIR}/embedded_icons.cpp)
target_link_libraries(orvane_program PUBLIC orvane_shell orvane_brotli PRIVATE orvane_warnings)

include(CTest)
if(BUILD_TESTING)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${ORVANE_GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL)

  file(GLOB UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
  add_executable(orvane_unit_tests ${UNIT_TEST_SOURCES})
  target_include_directories(orvane_unit_tests PRIVATE tests/unit)
  target_link_libraries(orvane_unit_tests PRIVATE orvane_program gtest gtest_main orvane_warnings)
  # One run of the whole suite: every separate test would start Wine again.
  add_test(NAME unit_tests_on_windows COMMAND orvane_unit_tests --gtest_brief=1)
  set_tests_properties(unit_tests_on_windows PROPERTIES LABELS windows TIMEOUT 900)
endif()
