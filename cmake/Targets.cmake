# The targets that the native and the Windows build share: the shell's interfaces and logic
# with one side of src/platform, the program, the build step that embeds files into it, and the
# unit tests. What differs between the two builds is where the libraries come from, and that
# the caller decides; this file only says how the targets are put together.
#
#   orvane_add_shared_targets(
#     PLATFORM <posix|windows>       the side of src/platform to build
#     SHELL_LIBRARIES <lib>...       what the shell links: JSON, host-name conversion (libidn2,
#                                    or none where the system converts), system libraries
#     BROTLI_DECODER <target>        what the program decodes its built-in pages with
#     BROTLI_ENCODER <target>        what the embed step and the unit tests encode with
#     [GTEST_SOURCE_DIR <dir>]       build GoogleTest from this source tree; without it, the
#                                    installed GoogleTest is found
#     [UNIT_TESTS_AS_ONE <label>])   register the unit suite as one test with this label, not one
#                                    test per case (each case would start the emulator again)
#
# GoogleTest is looked for only when BUILD_TESTING is on (include CTest first), so a build
# without the tests needs no test framework installed. Sets GENERATED_DIR and ICON_SIZES in the
# caller's scope.

function(orvane_add_shared_targets)
  cmake_parse_arguments(
    PARSE_ARGV 0 arg ""
    "PLATFORM;BROTLI_DECODER;BROTLI_ENCODER;GTEST_SOURCE_DIR;UNIT_TESTS_AS_ONE" "SHELL_LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_PLATFORM MATCHES "^(posix|windows)$"
     OR NOT arg_BROTLI_DECODER OR NOT arg_BROTLI_ENCODER)
    message(FATAL_ERROR "orvane_add_shared_targets: needs PLATFORM posix or windows, "
                        "BROTLI_DECODER and BROTLI_ENCODER (unknown: ${arg_UNPARSED_ARGUMENTS})")
  endif()
  set(source ${PROJECT_SOURCE_DIR})

  # Warnings on our own code; errors where we choose, since every new compiler brings new ones
  # and a distribution builds with its own.
  add_library(orvane_warnings INTERFACE)
  target_compile_options(orvane_warnings INTERFACE -Wall -Wextra -Wpedantic
                                                   $<$<BOOL:${ORVANE_WERROR}>:-Werror>)

  set(GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
  orvane_configure_identity(${GENERATED_DIR})

  # Build-time step that compiles files into the program; in a cross build it runs through the
  # emulator.
  add_executable(embed_files ${source}/tools/embed_files.cpp)
  target_link_libraries(embed_files PRIVATE ${arg_BROTLI_ENCODER} orvane_warnings)
  include(${source}/cmake/EmbeddedFiles.cmake)

  # The shell's interfaces and platform-neutral logic, with the system calls behind
  # src/platform. No GTK, GLib or WebKit here.
  file(GLOB SHELL_SOURCES CONFIGURE_DEPENDS ${source}/src/shell/*.cpp
       ${source}/src/platform/${arg_PLATFORM}/*.cpp)
  add_library(orvane_shell STATIC ${SHELL_SOURCES})
  target_include_directories(orvane_shell PUBLIC ${source}/src ${GENERATED_DIR})
  target_link_libraries(orvane_shell PUBLIC ${arg_SHELL_LIBRARIES} PRIVATE orvane_warnings)

  # The program: application core, configuration, window and menu. It talks only to the
  # shell's interfaces and never sees a GTK, GLib or WebKit header, which this target's include
  # path guarantees: those headers are simply not reachable from here.
  file(GLOB PROGRAM_SOURCES CONFIGURE_DEPENDS ${source}/src/app/*.cpp ${source}/src/config/*.cpp
       ${source}/src/window/*.cpp ${source}/src/menu/*.cpp)
  list(REMOVE_ITEM PROGRAM_SOURCES ${source}/src/app/main.cpp)
  add_library(orvane_program STATIC ${PROGRAM_SOURCES} ${GENERATED_DIR}/embedded_pages.cpp
                                    ${GENERATED_DIR}/embedded_icons.cpp)
  target_link_libraries(orvane_program PUBLIC orvane_shell ${arg_BROTLI_DECODER}
                        PRIVATE orvane_warnings)

  if(NOT BUILD_TESTING)
    return(PROPAGATE GENERATED_DIR ICON_SIZES)
  endif()

  # The unit tests: program logic against a fake shell. They never open a window.
  if(arg_GTEST_SOURCE_DIR)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    # Its targets have the names of an installed GoogleTest's (GTest::gtest, GTest::gtest_main).
    add_subdirectory(${arg_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)

  file(GLOB UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${source}/tests/unit/*.cpp)
  add_executable(orvane_unit_tests ${UNIT_TEST_SOURCES})
  target_include_directories(orvane_unit_tests PRIVATE ${source}/tests/unit)
  # The encoder makes test pages, damaged and oversized ones among them.
  target_link_libraries(orvane_unit_tests PRIVATE orvane_program ${arg_BROTLI_ENCODER}
                        GTest::gtest GTest::gtest_main orvane_warnings)
  # In the tests folder of the build tree, where the native build has always put it.
  set_target_properties(orvane_unit_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                     ${PROJECT_BINARY_DIR}/tests)
  if(arg_UNIT_TESTS_AS_ONE)
    add_test(NAME unit_tests_on_${arg_PLATFORM} COMMAND orvane_unit_tests --gtest_brief=1)
    set_tests_properties(unit_tests_on_${arg_PLATFORM} PROPERTIES LABELS ${arg_UNIT_TESTS_AS_ONE}
                                                                  TIMEOUT 900)
  else()
    gtest_discover_tests(orvane_unit_tests PROPERTIES TIMEOUT 60 LABELS unit
                         DISCOVERY_TIMEOUT 30)
  endif()
  return(PROPAGATE GENERATED_DIR ICON_SIZES)
endfunction()

# Writes the program's identity, set once at the top of CMakeLists.txt, where the code and the
# Windows resources read it: DIR/orvane/build_config.h and DIR/windows/orvane.rc.
function(orvane_configure_identity dir)
  # The header stays ASCII (its readers take it so), with the copyright sign as an escape.
  string(REPLACE "©" "\\u00a9" ORVANE_COPYRIGHT_CXX "${ORVANE_COPYRIGHT}")
  # The sign-in hosts as the elements of a C++ array; the configure check let through only
  # letters, digits, dots and hyphens, which need no escaping.
  list(LENGTH ORVANE_SIGN_IN_HOSTS ORVANE_SIGN_IN_HOST_COUNT)
  set(ORVANE_SIGN_IN_HOSTS_CXX "")
  foreach(host IN LISTS ORVANE_SIGN_IN_HOSTS)
    string(APPEND ORVANE_SIGN_IN_HOSTS_CXX "\"${host}\", ")
  endforeach()
  if(ORVANE_WINDOWS_ACCOUNT_SIGN_IN)
    set(ORVANE_WINDOWS_ACCOUNT_SIGN_IN_CXX true)
  else()
    set(ORVANE_WINDOWS_ACCOUNT_SIGN_IN_CXX false)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/build_config.h.in ${dir}/orvane/build_config.h @ONLY)

  # Windows wants four numbers; a version with fewer parts has zeros for the rest.
  set(ORVANE_VERSION_COMMAS)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND ORVANE_VERSION_COMMAS 0)
    else()
      list(APPEND ORVANE_VERSION_COMMAS ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN ORVANE_VERSION_COMMAS ", " ORVANE_VERSION_COMMAS)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/orvane.rc.in ${dir}/windows/orvane.rc
                 @ONLY)
endfunction()
