# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE):
# the settings that make a package the same wherever and whenever it is
# made.
#
# SOURCE_DATE_EPOCH, the one date every file in the packages carries, is
# the caller's when set; otherwise the time of the last commit of the
# sources (git); otherwise, in sources without their history, the date of
# the newest entry of packaging/debian/changelog. The time zone and the
# locale are UTC and C while the packages are made.

# days_from_civil(OUT YEAR MONTH DAY): the days from 1970-01-01 to that date
# of the Gregorian calendar (for years from 1970 on).
function(days_from_civil out year month day)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted "${month} + 9")
  else()
    math(EXPR shifted "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# changelog_epoch(OUT CHANGELOG): the time of the first trailer line
# (" -- NAME <ADDRESS>  Sun, 13 Dec 2026 12:00:00 +0800"), in seconds since
# the epoch; empty when there is none.
function(changelog_epoch out changelog)
  set(${out} "" PARENT_SCOPE)
  if(NOT EXISTS "${changelog}")
    return()
  endif()
  file(STRINGS "${changelog}" trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES
      ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
    return()
  endif()
  set(day ${CMAKE_MATCH_1})
  list(FIND months ${CMAKE_MATCH_2} month)
  math(EXPR month "${month} + 1")
  days_from_civil(days ${CMAKE_MATCH_3} ${month} ${day})
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  math(EXPR epoch
    "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} - (${offset})")
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "")
  set(from "")
  if(CPACK_CONSOLETOOLS_GIT)
    # safe.directory: the sources may belong to another user than the one
    # who packs them.
    execute_process(
      COMMAND "${CPACK_CONSOLETOOLS_GIT}" -c "safe.directory=${CPACK_CONSOLETOOLS_SOURCE_DIR}"
        -C "${CPACK_CONSOLETOOLS_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
      set(from "the last commit")
    else()
      set(epoch "")
    endif()
  endif()
  if(epoch STREQUAL "")
    changelog_epoch(epoch "${CPACK_CONSOLETOOLS_SOURCE_DIR}/packaging/debian/changelog")
    set(from "packaging/debian/changelog")
  endif()
  if(epoch STREQUAL "")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set, and neither git nor packaging/debian/changelog gives a date")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  message(STATUS "SOURCE_DATE_EPOCH=${epoch}, from ${from}")
endif()
set(ENV{TZ} UTC)
set(ENV{LC_ALL} C)
