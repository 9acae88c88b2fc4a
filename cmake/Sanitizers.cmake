# The sanitizers: AddressSanitizer with UndefinedBehaviorSanitizer for the
# asan preset, ThreadSanitizer for the tsan preset.

option(SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(SANITIZE AND SANITIZE_THREAD)
  message(FATAL_ERROR "SANITIZE and SANITIZE_THREAD exclude each other")
endif()

add_library(project_sanitizers INTERFACE)
if(SANITIZE)
  target_compile_options(project_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_definitions(project_sanitizers INTERFACE _GLIBCXX_ASSERTIONS)
  target_link_options(project_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(SANITIZE_THREAD)
  target_compile_options(project_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(project_sanitizers INTERFACE -fsanitize=thread)
endif()

# The console layer's checks of how it is used (a reservation into the
# output held across a call that hands the block on, console/output.hpp):
# on in debug and sanitizer builds, where a misuse stops the run at once
# with a line saying what it was.
if(SANITIZE OR SANITIZE_THREAD OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(console_checks_default ON)
else()
  set(console_checks_default OFF)
endif()
option(CONSOLE_CHECKS "Check how the console layer is used, stopping at a misuse" ${console_checks_default})
if(CONSOLE_CHECKS)
  target_compile_definitions(project_sanitizers INTERFACE CONSOLETOOLS_CHECKS=1)
endif()
