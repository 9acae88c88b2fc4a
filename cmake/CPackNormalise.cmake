# Run by cpack for each package, once the files are staged
# (CPACK_PRE_BUILD_SCRIPTS) and again once the package is made
# (CPACK_POST_BUILD_SCRIPTS): makes the packages' bytes depend on their
# contents alone, not on the machine, the user, the umask, the time zone or
# the order in which the file system lists a directory.
#
# Staged: every directory rwxr-xr-x and every file rw-r--r-- or, executable
# as installed, rwxr-xr-x, whatever the umask was; every date
# SOURCE_DATE_EPOCH.
#
# Made:
# - .tar.gz and .zip: CPack's archives list each directory in the file
#   system's order and record the packer's user and group (the zip also
#   its local time). They are made again from the staged files with every
#   name in byte order, owner and group 0, every date SOURCE_DATE_EPOCH:
#   GNU tar with gzip -n, and Info-ZIP zip -X in UTC.
# - .deb: CPack sorts the files, owns them by root and dates them
#   SOURCE_DATE_EPOCH, but gives each member of the outer ar archive the
#   mode (and owner) of the file it wrote under the packer's umask; they are
#   set to what dpkg-deb writes: mode 100644, owner and group 0.

set(ENV{LC_ALL} C)
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set (cmake/CPackEnvironment.cmake sets it)")
endif()

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# set_ar_field(ARCHIVE OFFSET WIDTH VALUE): writes VALUE, padded with
# blanks to WIDTH, over the bytes at OFFSET.
function(set_ar_field archive offset width value)
  run(sh -c "printf '%-${width}s' '${value}' | dd of=\"$0\" bs=1 seek=${offset} conv=notrunc status=none"
    "${archive}")
endfunction()

if(NOT DEFINED CPACK_PACKAGE_FILES)
  # Staged, not yet packed.
  run(chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}")
  run(find "${CPACK_TEMPORARY_DIRECTORY}" -exec touch -h -d @${epoch} {} +)
  return()
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  if(name MATCHES "\\.deb$")
    file(READ "${package}" magic LIMIT 8)
    if(NOT magic STREQUAL "!<arch>\n")
      message(FATAL_ERROR "${name} is not an ar archive")
    endif()
    file(SIZE "${package}" size)
    set(offset 8)
    while(offset LESS size)
      # A member's header: name 16, date 12, owner 6, group 6, mode 8,
      # size 10, "`\n"; its data follows, padded to an even length.
      file(READ "${package}" header OFFSET ${offset} LIMIT 60)
      string(SUBSTRING "${header}" 48 10 length)
      string(STRIP "${length}" length)
      math(EXPR owner "${offset} + 28")
      math(EXPR group "${offset} + 34")
      math(EXPR mode "${offset} + 40")
      set_ar_field("${package}" ${owner} 6 0)
      set_ar_field("${package}" ${group} 6 0)
      set_ar_field("${package}" ${mode} 8 100644)
      math(EXPR offset "${offset} + 60 + ${length} + ${length} % 2")
    endwhile()
  elseif(name MATCHES "\\.(tar\\.gz|zip)$")
    # The staged tree is the archive's top directory.
    get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
    get_filename_component(parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
    file(REMOVE "${package}")
    if(name MATCHES "\\.zip$")
      # zip takes the names in the order given, and dates in local time.
      set(ENV{TZ} UTC)
      run(find "${top}" COMMAND sort COMMAND zip -X -9 -q -@ "${package}" WORKING_DIRECTORY "${parent}")
    else()
      run(tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime=@${epoch}
        -cf - "${top}" COMMAND gzip -9 -n OUTPUT_FILE "${package}" WORKING_DIRECTORY "${parent}")
    endif()
  endif()
endforeach()
