# Where an install puts every file, and the packages CPack makes from it.
#
# On Linux and other Unix systems the layout follows GNUInstallDirs:
# executables in bin/, the message catalogues in share/locale/, the manual
# pages compressed in share/man/man1/ and, translated, in
# share/man/<language>/man1/ (primesum2.1.gz a link to primesum.1.gz), the
# READMEs, LICENSE, copyright, changelog.gz and the example inputs in
# share/doc/consoletools/. CPack makes a Debian package that lintian
# accepts and a .tar.gz.
#
# On Windows the install is one flat folder, as a zip is unpacked: the six
# .exe files, README.txt and README.zh-CN.txt (a read-me for a Windows
# user, which a double-click opens in Notepad), LICENSE.txt and the manual
# pages rendered as HTML for a reader without man, in manual/ and,
# translated, in manual/<language>/ (man/html.sh). CPack makes
# consoletools-X.Y-win64.zip.

include(GNUInstallDirs)

set(CONSOLE_MAN_PAGES primesum scoresheet rootstep hexdigits capwords)
set(CONSOLE_MAN_LANGUAGES zh_CN)

# The translated manual pages, made by po4a from the English ones and
# man/po/<language>.po and written in man(7) by mandoc (man/translate.sh),
# in man/<language>/man1/ of the build tree.
find_program(PO4A po4a)
find_program(MANDOC mandoc)
set(translated_pages "")
if(PO4A AND MANDOC)
  foreach(language IN LISTS CONSOLE_MAN_LANGUAGES)
    foreach(page IN LISTS CONSOLE_MAN_PAGES)
      list(APPEND translated_pages ${CMAKE_BINARY_DIR}/man/${language}/man1/${page}.1)
    endforeach()
  endforeach()
  set(page_sources "")
  foreach(page IN LISTS CONSOLE_MAN_PAGES)
    list(APPEND page_sources ${PROJECT_SOURCE_DIR}/man/man1/${page}.1)
  endforeach()
  foreach(language IN LISTS CONSOLE_MAN_LANGUAGES)
    list(APPEND page_sources ${PROJECT_SOURCE_DIR}/man/po/${language}.po)
  endforeach()
  add_custom_command(OUTPUT ${translated_pages}
    COMMAND bash ${PROJECT_SOURCE_DIR}/man/translate.sh pages ${CMAKE_BINARY_DIR}/man
    DEPENDS ${page_sources} ${PROJECT_SOURCE_DIR}/man/po4a.cfg ${PROJECT_SOURCE_DIR}/man/translate.sh
      ${PROJECT_SOURCE_DIR}/man/as-man.pl
    COMMENT "Translating the manual pages"
    VERBATIM)
  add_custom_target(manual_translated ALL DEPENDS ${translated_pages})
else()
  message(WARNING "po4a or mandoc not found: the manual pages are made in English only")
endif()
# The languages the manual is translated into here (English is the "" the
# loops below add).
set(translated_languages "")
if(translated_pages)
  set(translated_languages ${CONSOLE_MAN_LANGUAGES})
endif()

if(WIN32)
  install(TARGETS ${CONSOLE_PROGRAMS} RUNTIME DESTINATION .)
  # The zip's own read-me files (packaging/windows/) and the licence, as
  # Notepad shows them on any Windows: CR LF line ends, and the read-me
  # files in UTF-8 with a byte-order mark, by which every Notepad knows
  # UTF-8 (without one, an older Notepad reads the ANSI code page, and GBK
  # would read right only where that is 936).
  string(ASCII 239 187 191 byte_order_mark)
  foreach(text packaging/windows/README.txt packaging/windows/README.zh-CN.txt LICENSE)
    get_filename_component(name ${text} NAME)
    set(mark ${byte_order_mark})
    if(name STREQUAL "LICENSE")
      set(name LICENSE.txt)
      set(mark "")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
    file(READ ${PROJECT_SOURCE_DIR}/${text} content)
    string(CONFIGURE "${content}" content @ONLY)
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${CMAKE_BINARY_DIR}/${name} "${mark}${content}")
    install(FILES ${CMAKE_BINARY_DIR}/${name} DESTINATION .)
  endforeach()
  if(MANDOC)
    # manual/<page>.html in English, manual/<language>/<page>.html in each
    # translation.
    set(html_pages "")
    foreach(language IN ITEMS "" ${translated_languages})
      if(language STREQUAL "")
        set(from ${PROJECT_SOURCE_DIR}/man/man1)
        set(to ${CMAKE_BINARY_DIR}/manual)
        set(destination manual)
      else()
        set(from ${CMAKE_BINARY_DIR}/man/${language}/man1)
        set(to ${CMAKE_BINARY_DIR}/manual/${language})
        set(destination manual/${language})
      endif()
      set(these "")
      foreach(page IN LISTS CONSOLE_MAN_PAGES)
        set(html ${to}/${page}.html)
        add_custom_command(OUTPUT ${html}
          COMMAND ${CMAKE_COMMAND} -E make_directory ${to}
          COMMAND bash ${PROJECT_SOURCE_DIR}/man/html.sh ${from}/${page}.1 ${html} ${language}
          DEPENDS ${from}/${page}.1 ${PROJECT_SOURCE_DIR}/man/html.sh
          VERBATIM)
        list(APPEND these ${html})
      endforeach()
      install(FILES ${these} DESTINATION ${destination})
      list(APPEND html_pages ${these})
    endforeach()
    add_custom_target(manual_html ALL DEPENDS ${html_pages})
  else()
    message(WARNING "mandoc not found: the manual pages are not rendered for the Windows package")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS ${CONSOLE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (the packages' own) also drops the compiler's
  # version notes, .comment and .note, as Debian's dh_strip does: they
  # tell nothing at run time.
  foreach(program IN LISTS CONSOLE_PROGRAMS)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
  # The manual pages are installed compressed, as Debian's policy wants
  # them: share/man/man1 in English, share/man/<language>/man1 translated.
  find_program(GZIP gzip REQUIRED)
  set(compressed_pages "")
  foreach(language IN ITEMS "" ${translated_languages})
    if(language STREQUAL "")
      set(from ${PROJECT_SOURCE_DIR}/man/man1)
      set(to ${CMAKE_BINARY_DIR}/man/gz/man1)
      set(man1 ${CMAKE_INSTALL_MANDIR}/man1)
    else()
      set(from ${CMAKE_BINARY_DIR}/man/${language}/man1)
      set(to ${CMAKE_BINARY_DIR}/man/gz/${language}/man1)
      set(man1 ${CMAKE_INSTALL_MANDIR}/${language}/man1)
    endif()
    foreach(page IN LISTS CONSOLE_MAN_PAGES)
      add_custom_command(OUTPUT ${to}/${page}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${to}
        COMMAND ${GZIP} -9 -n -c ${from}/${page}.1 > ${to}/${page}.1.gz
        DEPENDS ${from}/${page}.1
        VERBATIM)
      list(APPEND compressed_pages ${to}/${page}.1.gz)
      install(FILES ${to}/${page}.1.gz DESTINATION ${man1})
    endforeach()
    # primesum2 is documented on primesum's page: its page is a link to it.
    install(CODE "
      set(man1 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${man1}\")
      message(STATUS \"Installing: \${man1}/primesum2.1.gz -> primesum.1.gz\")
      file(CREATE_LINK primesum.1.gz \"\${man1}/primesum2.1.gz\" SYMBOLIC)")
  endforeach()
  add_custom_target(manual_compressed ALL DEPENDS ${compressed_pages})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/README.zh-CN.md ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # What a Debian package carries beside the programs: the licence in the
  # machine-readable copyright format, the changelog (compressed), and the
  # one lintian override, for the GBK example.
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME consoletools)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
    FILES_MATCHING PATTERN "*.in")
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The programs link the C library dynamically (its iconv loads the GBK
  # converter of the running system) and the C++ runtime statically: the
  # package depends on the C library, as dpkg-shlibdeps finds it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The consoletools developers")
set(CPACK_PACKAGE_CONTACT "The consoletools developers <maintainers@consoletools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console programs: prime sums, score sheets, the root of a cubic, hex digits")
set(CPACK_PACKAGE_DESCRIPTION "Five small console programs, six executables, that read numbers or text
from standard input and write exact, fixed-format text. primesum (and
primesum2) walks the range between two integers in steps of two and writes
each number as the sum of two numbers that pass its prime test: an even
number as the sum of two primes, and, in a range that starts at a negative
odd number, odd numbers too (3=2+1, 5=2+3). scoresheet prints the score
table of a class, applies corrections, and prints each student's total and
average and the class ordered by average, the lowest first. rootstep finds
the real root of the cubic 3x^3 - 4x^2 - 5x + 13 by Newton's method and
prints it. hexdigits
writes integers as the eight hexadecimal digits of their 32-bit patterns.
capwords copies text into a fixed file with the first letter of each word
capitalised.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")

# Packages made anywhere, at any time, by anyone, are the same bytes
# (cmake/CPackEnvironment.cmake, cmake/CPackNormalise.cmake): their date is
# the last commit's (SOURCE_DATE_EPOCH), the rest is made not to depend on
# the machine. The zip is made with Info-ZIP's zip, the .tar.gz with GNU
# tar.
find_package(Git QUIET)
set(CPACK_CONSOLETOOLS_GIT "${GIT_EXECUTABLE}")
set(CPACK_CONSOLETOOLS_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/CPackEnvironment.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CPackNormalise.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CPackNormalise.cmake")
if(WIN32)
  find_program(ZIP zip)
  if(NOT ZIP)
    message(WARNING "zip (Info-ZIP) not found: the Windows package cannot be made")
  endif()
endif()
include(CPack)
