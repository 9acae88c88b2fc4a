# Reproducible builds: the same sources, built anywhere by anyone, give the
# same bytes. What the compiler and linker would take from the build
# machine is kept out of release builds here; what the packages would take
# from it (dates, order, owners, modes, the time zone) is kept out by
# cmake/Packaging.cmake with cmake/CPackEnvironment.cmake and
# cmake/CPackNormalise.cmake.
#
# - The build's own directories never reach a release binary: source and
#   build paths are written as "." and "build" (__FILE__, and debug
#   information where a release build has any). Builds for debugging
#   (RelWithDebInfo, Debug: the test presets) keep the real paths, where a
#   debugger finds the sources.
# - Windows images carry no link time: their header's time stamp is zero.
# - __DATE__ and __TIME__ are warned of (-Wdate-time, cmake/Hardening.cmake;
#   an error in the builds with warnings as errors).

add_library(project_reproducible INTERFACE)
set(released $<CONFIG:Release,MinSizeRel>)
target_compile_options(project_reproducible INTERFACE
  $<${released}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
  $<${released}:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)
if(WIN32)
  target_link_options(project_reproducible INTERFACE -Wl,--no-insert-timestamp)
endif()
