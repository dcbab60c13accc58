# Flags that the release binaries need whoever builds them: the protections that hardened
# distributions build with, and paths that do not depend on where the tree was checked out.
#
# A builder's own choice wins: a flag of the same kind already in CMAKE_CXX_FLAGS (CXXFLAGS),
# the build type's flags or the linker flags (LDFLAGS), the way dpkg-buildflags, Flatpak or a
# distribution's compiler defaults put them, is left alone, whether it turns the protection on,
# off or to another level. CPPFLAGS does not count: CMake never passes it to the compiler, so a
# fortify level set only there would not be built with (debhelper appends it to CXXFLAGS).

option(ORVANE_HARDENING
       "Build with fortified libc calls, stack protection, control-flow protection and full RELRO"
       ON)

string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type_upper)
set(builder_compile_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type_upper}}")
set(builder_link_flags "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}
    ${CMAKE_MODULE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${build_type_upper}}")

# Debug builds are for the debugger and the sanitizers, which bring their own checks
# (fortified calls hide overflows from AddressSanitizer).
if(ORVANE_HARDENING
   AND NOT build_type_upper STREQUAL "DEBUG"
   AND NOT ORVANE_SANITIZE
   AND NOT ORVANE_FUZZ)
  include(CheckCXXCompilerFlag)

  # Fortified calls need optimisation. The named release types optimise; any other type
  # (Debian's and Arch's "None" among them, and no type at all) optimises when the last -O in
  # its flags does, and not when its flags have none.
  string(REGEX MATCHALL "(^| )-O[^ ]*" optimisations "${builder_compile_flags}")
  set(last_optimisation "")
  if(optimisations)
    list(GET optimisations -1 last_optimisation)
  endif()
  if(build_type_upper MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$"
     OR (last_optimisation AND NOT last_optimisation MATCHES "-O0$"))
    if(NOT builder_compile_flags MATCHES "_FORTIFY_SOURCE")
      # -U first: a compiler that defines a level of its own would warn about the redefinition.
      add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
    endif()
  endif()

  set(hardening_flags)
  if(NOT builder_compile_flags MATCHES "-f(no-)?stack-protector")
    list(APPEND hardening_flags -fstack-protector-strong)
  endif()
  if(NOT builder_compile_flags MATCHES "-f(no-)?stack-clash-protection")
    list(APPEND hardening_flags -fstack-clash-protection)
  endif()
  # Intel's control-flow enforcement exists only on x86.
  if(NOT builder_compile_flags MATCHES "-fcf-protection"
     AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    list(APPEND hardening_flags -fcf-protection)
  endif()
  foreach(flag IN LISTS hardening_flags)
    string(MAKE_C_IDENTIFIER "ORVANE_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported})
      add_compile_options(${flag})
    endif()
  endforeach()

  # Relocations resolved at start and then made read-only: a write past a buffer cannot
  # redirect a library call.
  if(NOT builder_link_flags MATCHES "(-z,? *|-z *)(no)?relro")
    add_link_options(LINKER:-z,relro)
  endif()
  if(NOT builder_link_flags MATCHES "(-z,? *|-z *)(now|lazy)")
    add_link_options(LINKER:-z,now)
  endif()

  # GCC on Debian makes position-independent executables anyway; clang 14 does not.
  if(NOT builder_compile_flags MATCHES "-f(no-)?(PIE|pie|PIC|pic)( |$)"
     AND NOT builder_link_flags MATCHES "-(no-)?pie( |$)")
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  endif()
endif()

# Build paths stay out of the binaries (debug information, assertion texts and so the build
# id): two builds of one commit in different folders make the same program. Debug builds keep
# absolute paths for the debugger.
if(NOT build_type_upper STREQUAL "DEBUG")
  # GCC tries the last map first, and the build tree often lies inside the source tree.
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
                      -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
endif()
