# The client's portable layers built for Windows, with their unit tests, which run under Wine:
# the shell's interfaces and logic, the configuration, window, menu and navigation code, the
# permission check, the URL parser and the window-state reader and writer, with the Windows
# side of src/platform; and the program itself on the Win32 + WebView2 backend (end of file).
#
# Debian has no Windows builds of the libraries these need, so they are built here from
# source: Brotli from Debian's source package (ORVANE_BROTLI_SOURCE_DIR; scripts/windows.sh
# fetches it into deps/brotli of the build tree, where it is looked for by default), GoogleTest
# from the source that Debian's googletest package installs, and nlohmann JSON is headers only.
# International host names go through Windows' own converter, so libidn2 is not needed
# (src/platform/windows/idna.cpp says why that is safe).
#
# Included from the top-level CMakeLists.txt when the target system is Windows; the targets
# themselves are the ones cmake/Targets.cmake makes for every system.

enable_language(C)

set(ORVANE_BROTLI_SOURCE_DIR ${CMAKE_BINARY_DIR}/deps/brotli
    CACHE PATH "Brotli's source tree (scripts/windows.sh fetches Debian's into deps/brotli)")
set(ORVANE_JSON_INCLUDE_DIR /usr/include CACHE PATH "The folder that holds nlohmann/json.hpp")
set(ORVANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source tree")
if(NOT EXISTS ${ORVANE_BROTLI_SOURCE_DIR}/c/include/brotli/decode.h)
  message(FATAL_ERROR "ORVANE_BROTLI_SOURCE_DIR (${ORVANE_BROTLI_SOURCE_DIR}) must name Brotli's "
                      "source tree, which has c/include/brotli/decode.h; scripts/windows.sh "
                      "fetches Debian's")
endif()
if(NOT EXISTS ${ORVANE_JSON_INCLUDE_DIR}/nlohmann/json.hpp)
  message(FATAL_ERROR "no nlohmann/json.hpp in ORVANE_JSON_INCLUDE_DIR (${ORVANE_JSON_INCLUDE_DIR})")
endif()

# Windows 10 and later, with the Unicode forms of the API and no min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)
# Self-contained executables: the compiler's runtime DLLs need not be found at run time.
add_link_options(-static)

# Brotli, both halves: the client decodes, the build step and the tests encode.
file(GLOB BROTLI_SOURCES ${ORVANE_BROTLI_SOURCE_DIR}/c/common/*.c
     ${ORVANE_BROTLI_SOURCE_DIR}/c/dec/*.c ${ORVANE_BROTLI_SOURCE_DIR}/c/enc/*.c)
add_library(orvane_brotli STATIC ${BROTLI_SOURCES})
target_include_directories(orvane_brotli SYSTEM PUBLIC ${ORVANE_BROTLI_SOURCE_DIR}/c/include)

# Only the JSON headers, copied apart: the host's /usr/include must stay out of a Windows build.
file(COPY ${ORVANE_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/json-include)
add_library(orvane_json INTERFACE)
target_include_directories(orvane_json SYSTEM INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/json-include)

orvane_add_shared_targets(
  PLATFORM windows
  # Sockets, the random source, the host name converter and the known folders.
  SHELL_LIBRARIES orvane_json ws2_32 bcrypt normaliz shell32 ole32 uuid
  BROTLI_DECODER orvane_brotli
  BROTLI_ENCODER orvane_brotli
  GTEST_SOURCE_DIR ${ORVANE_GTEST_SOURCE_DIR}
  # One run of the whole suite: every separate test would start Wine again.
  UNIT_TESTS_AS_ONE windows)

# The Windows program, orvane.exe: the program on the Win32 + WebView2 backend of the shell
# (src/shell/windows), with the version resource, the manifest and the icon. It needs the
# WebView2 SDK, which scripts/webview2-sdk.sh restores at a pinned version into deps/webview2;
# without it only the portable layers and their tests are built.
set(ORVANE_WEBVIEW2_SDK_DIR ${CMAKE_BINARY_DIR}/deps/webview2
    CACHE PATH "The WebView2 SDK's header and loader (scripts/webview2-sdk.sh restores them)")
if(NOT EXISTS ${ORVANE_WEBVIEW2_SDK_DIR}/include/WebView2.h)
  message(WARNING "No WebView2 SDK in ORVANE_WEBVIEW2_SDK_DIR (${ORVANE_WEBVIEW2_SDK_DIR}): "
                  "orvane.exe is not built. scripts/windows.sh restores the SDK.")
  return()
endif()
enable_language(RC)

file(GLOB WINDOWS_SHELL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/windows/*.cpp)
# Compiled into each executable on its own (see win_variant.h).
list(REMOVE_ITEM WINDOWS_SHELL_SOURCES ${PROJECT_SOURCE_DIR}/src/shell/windows/win_variant.cpp)
# Windows names no registrable domains, so the host bar's site name comes from the public suffix
# list the program carries: the one of the machine it is built on (Debian's publicsuffix).
set(ORVANE_PUBLIC_SUFFIX_LIST /usr/share/publicsuffix/public_suffix_list.dat
    CACHE FILEPATH "The public suffix list that orvane.exe carries")
if(NOT EXISTS ${ORVANE_PUBLIC_SUFFIX_LIST})
  message(FATAL_ERROR "No public suffix list at ORVANE_PUBLIC_SUFFIX_LIST "
                      "(${ORVANE_PUBLIC_SUFFIX_LIST}): install Debian's publicsuffix package "
                      "(scripts/install-deps.sh does) or name the list's file.")
endif()
add_custom_command(
  OUTPUT ${GENERATED_DIR}/windows/suffix_list.cpp
  COMMAND ${CMAKE_COMMAND} -DINPUT=${ORVANE_PUBLIC_SUFFIX_LIST}
          -DOUTPUT=${GENERATED_DIR}/windows/suffix_list.cpp
          -P ${PROJECT_SOURCE_DIR}/cmake/SuffixList.cmake
  DEPENDS ${ORVANE_PUBLIC_SUFFIX_LIST} ${PROJECT_SOURCE_DIR}/cmake/SuffixList.cmake
  COMMENT "Carrying the public suffix list")
add_library(orvane_win32 STATIC ${WINDOWS_SHELL_SOURCES} ${GENERATED_DIR}/windows/suffix_list.cpp)
target_include_directories(orvane_win32 SYSTEM PUBLIC ${ORVANE_WEBVIEW2_SDK_DIR}/include
                           ${PROJECT_SOURCE_DIR}/src/shell/windows/sdk_compat)
target_link_libraries(orvane_win32 PUBLIC orvane_shell user32 gdi32 comctl32 shlwapi shcore
                      windowscodecs ole32 shell32 advapi32 ws2_32 winhttp dwmapi iphlpapi uuid PRIVATE orvane_warnings)

# The resources apart from the C++ code: windres takes no compiler warnings.
add_library(orvane_resources OBJECT ${GENERATED_DIR}/windows/orvane.rc)
target_include_directories(orvane_resources PRIVATE ${PROJECT_SOURCE_DIR}/resources/windows)

# The shipped program, and the one the tests run under Wine, which differs only by
# win_variant.cpp. Both are GUI programs without a console, with ASLR (64-bit, high entropy)
# and DEP; GCC has no Control Flow Guard, so the executables carry none.
foreach(program orvane orvane_wine_test)
  add_executable(${program} WIN32 ${PROJECT_SOURCE_DIR}/src/app/main.cpp
                                  ${PROJECT_SOURCE_DIR}/src/shell/windows/win_variant.cpp
                                  $<TARGET_OBJECTS:orvane_resources>)
  target_link_libraries(${program} PRIVATE orvane_program orvane_win32 orvane_warnings)
  # No link time in the header either: two builds of one commit make the same executable.
  target_link_options(${program} PRIVATE LINKER:--dynamicbase LINKER:--nxcompat
                      LINKER:--high-entropy-va LINKER:--no-insert-timestamp)
  # The loader is loaded from the executable's folder only. Its licence allows shipping it.
  add_custom_command(TARGET ${program} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different
                             ${ORVANE_WEBVIEW2_SDK_DIR}/x64/WebView2Loader.dll
                             $<TARGET_FILE_DIR:${program}>)
endforeach()
target_compile_definitions(orvane_wine_test PRIVATE ORVANE_WINE_TEST_BUILD)

# The installer's WiX description, with the program's identity; scripts/windows-msi.sh builds
# orvane.msi from it. Each component's code is derived from the upgrade code and the component's
# name, so it stays the same from version to version, as Windows Installer wants of a component
# whose key path stays where it was.
foreach(component PROGRAM LOADER NOTICES SCHEME SHORTCUT)
  string(UUID ORVANE_MSI_GUID_${component} NAMESPACE ${ORVANE_MSI_UPGRADE_CODE}
         NAME "component ${component}" TYPE SHA1 UPPER)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/orvane.wxs.in
               ${GENERATED_DIR}/windows/orvane.wxs @ONLY)
# What the script needs to know beside it, as shell assignments.
file(CONFIGURE OUTPUT ${GENERATED_DIR}/windows/msi.env
     CONTENT "version='@PROJECT_VERSION@'\nupgrade_code='@ORVANE_MSI_UPGRADE_CODE@'
product_name='@ORVANE_PRODUCT_NAME@'\napp_id='@ORVANE_APP_ID@'\napp_host='@ORVANE_APP_HOST@'
webview2_sdk='@ORVANE_WEBVIEW2_SDK_DIR@'\n"
     @ONLY)

# The tests' probe, which reads and moves the program's window from another process under Wine
# (tests/windows/run.sh).
if(BUILD_TESTING)
  add_executable(orvane_wine_probe ${PROJECT_SOURCE_DIR}/tests/windows/probe.cpp)
  target_link_libraries(orvane_wine_probe PRIVATE orvane_json user32 version orvane_warnings)
  # The stand-in for the WebView2 runtime that the program's tests run the shipped program on.
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows/standin ${PROJECT_BINARY_DIR}/standin-build)
endif()
