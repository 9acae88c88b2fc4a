# Hardening: the protections a distribution builds every package with, as
# Debian's dpkg-buildflags gives them with every hardening feature on
# (DEB_BUILD_MAINT_OPTIONS=hardening=+all), for the programs and
# everything else built over the console layer (src/console/CMakeLists.txt
# links project_hardening in), unless built under a sanitizer.
#
# ELF (Linux and other Unix systems):
#   -fstack-protector-strong    a canary in every function with an array or
#                               an address-taken local
#   -D_FORTIFY_SOURCE=3         the C library's checked variants (read,
#                               memcpy, snprintf ...) where the size of the
#                               destination is known, at compile time or, at
#                               level 3, only at run time (Debian 12's
#                               dpkg-buildflags gives level 2, where
#                               capwords and rootstep keep no checked call);
#                               optimised builds only, the headers need the
#                               optimiser for it
#   -fstack-clash-protection    big frames are touched page by page, so that
#                               the stack never jumps over its guard page
#   -fcf-protection             (x86) indirect-branch and return marking for
#                               IBT and shadow stacks; the linker marks a
#                               program so only when everything linked is:
#                               the start files of Debian 12's C library
#                               (Scrt1.o, crti.o, crtn.o) are not, so there
#                               the programs have the instructions, not the
#                               mark
#   -fPIE, -pie                 a position-independent executable: ASLR
#   -z relro -z now             relocations read-only, every symbol bound
#                               at start (no writable lazy-binding table)
#   -Wformat -Werror=format-security, -Wdate-time
# Windows (MinGW-w64):
#   -fstack-protector-strong    with GCC's libssp (linked in statically)
#   -D_FORTIFY_SOURCE=3         mingw-w64's checked variants (its headers
#                               know levels 1 and 2: 3 is 2), from libssp too
#   --dynamicbase --high-entropy-va --nxcompat
#                               ASLR with 64-bit entropy, and DEP; the
#                               linker's defaults, said here so they stay
#   Not added: -fstack-clash-protection (Windows already probes every page
#   of a big frame through ___chkstk_ms, and GCC 12 fails on it with SEH
#   unwinding), -fcf-protection (Windows has no IBT, and GNU ld cannot mark
#   an image CET-compatible for its shadow stacks) and Control Flow Guard
#   (GCC has none).
#
# The sanitizer builds (asan, tsan, fuzz) go without: AddressSanitizer
# replaces the checked functions with its own, and their reports are
# clearer than an abort from a canary or a checked function.

option(HARDEN "Build with a distribution's hardening flags" ON)

add_library(project_hardening INTERFACE)
if(HARDEN AND NOT SANITIZE AND NOT SANITIZE_THREAD)
  include(CheckCXXCompilerFlag)
  # _FORTIFY_SOURCE wants optimisation: not in a Debug build. Any level the
  # compiler sets by itself gives way to this one.
  set(optimised $<NOT:$<CONFIG:Debug>>)
  target_compile_options(project_hardening INTERFACE
    -fstack-protector-strong
    $<${optimised}:-U_FORTIFY_SOURCE>
    $<${optimised}:-D_FORTIFY_SOURCE=3>
    -Wformat -Werror=format-security -Wdate-time)
  if(WIN32)
    # -fstack-protector-strong on the link line brings in libssp (after the
    # objects), which the checked functions of _FORTIFY_SOURCE need too.
    target_link_options(project_hardening INTERFACE
      -fstack-protector-strong
      -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  else()
    check_cxx_compiler_flag(-fstack-clash-protection have_stack_clash_protection)
    if(have_stack_clash_protection)
      target_compile_options(project_hardening INTERFACE -fstack-clash-protection)
    endif()
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
      target_compile_options(project_hardening INTERFACE -fcf-protection)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      target_compile_options(project_hardening INTERFACE -mbranch-protection=standard)
    endif()
    # Position-independent code for the executables and the static
    # libraries they are made of (as a default-PIE compiler makes it);
    # shared libraries and modules get -fPIC from CMake as ever.
    set(not_shared $<NOT:$<IN_LIST:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY;MODULE_LIBRARY>>)
    target_compile_options(project_hardening INTERFACE $<${not_shared}:-fPIE>)
    target_link_options(project_hardening INTERFACE
      $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>
      -Wl,-z,relro -Wl,-z,now)
  endif()
endif()
