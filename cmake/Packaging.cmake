# Where an install puts every file, and the packages CPack makes from it.
#
# On Linux and other Unix systems the layout follows GNUInstallDirs:
# executables in bin/, manual pages in share/man/man1/ (primesum2.1 a link
# to primesum.1), README, LICENSE and the example inputs in
# share/doc/consoletools/. CPack makes a Debian package and a .tar.gz.
#
# On Windows the install is one flat folder, as a zip is unpacked: the six
# .exe files, README.txt (the README with CR LF line ends, which a
# double-click opens on a bare Windows), LICENSE and the manual pages
# rendered as HTML for a reader without man. CPack makes
# consoletools-X.Y-win64.zip.

include(GNUInstallDirs)

set(CONSOLE_MAN_PAGES primesum scoresheet rootstep hexdigits capwords)

if(WIN32)
  install(TARGETS ${CONSOLE_PROGRAMS} RUNTIME DESTINATION .)
  set(readme_txt ${CMAKE_BINARY_DIR}/README.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
  file(READ ${PROJECT_SOURCE_DIR}/README.md readme_text)
  string(REPLACE "\n" "\r\n" readme_text "${readme_text}")
  file(WRITE ${readme_txt} "${readme_text}")
  install(FILES ${readme_txt} ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  find_program(MANDOC mandoc)
  if(MANDOC)
    set(html_pages "")
    foreach(page IN LISTS CONSOLE_MAN_PAGES)
      set(html ${CMAKE_BINARY_DIR}/manual/${page}.html)
      add_custom_command(OUTPUT ${html}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/manual
        COMMAND ${MANDOC} -T html -O "man=%N.html" ${PROJECT_SOURCE_DIR}/man/man1/${page}.1 > ${html}
        DEPENDS ${PROJECT_SOURCE_DIR}/man/man1/${page}.1
        VERBATIM)
      list(APPEND html_pages ${html})
    endforeach()
    add_custom_target(manual_html ALL DEPENDS ${html_pages})
    install(FILES ${html_pages} DESTINATION manual)
  else()
    message(WARNING "mandoc not found: the manual pages are not rendered for the Windows package")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS ${CONSOLE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(page IN LISTS CONSOLE_MAN_PAGES)
    install(FILES ${PROJECT_SOURCE_DIR}/man/man1/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  # primesum2 is documented on primesum's page: its page is a link to it.
  install(CODE "
    set(man1 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
    message(STATUS \"Installing: \${man1}/primesum2.1 -> primesum.1\")
    file(CREATE_LINK primesum.1 \"\${man1}/primesum2.1\" SYMBOLIC)")
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "five small console programs: prime sums, a score sheet, a cubic root, hex digits, capitalised words")
set(CPACK_PACKAGE_DESCRIPTION "Five small console programs, six executables, that read numbers or text
from standard input and write exact, fixed-format text: primesum (and
primesum2) writes even numbers as sums of two primes, scoresheet keeps the
scores of a class, rootstep prints the root of a fixed cubic, hexdigits
prints the hexadecimal digits of integers, and capwords capitalises the
first letter of each word into a fixed file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")
include(CPack)
