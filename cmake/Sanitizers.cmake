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
