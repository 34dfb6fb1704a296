# Debian's hardening flags, as dpkg-buildflags gives them to every package it
# builds: position-independent executables, read-only relocations bound at
# start (RELRO and bind-now), the checked forms of the C library's string and
# memory functions (fortify), the stack protector, and format strings that
# cannot be taken from data. Ringora's programs read files and sound from
# outside; these make a fault there much harder to turn into an attack.
#
# Only the hardening flags are taken from dpkg-buildflags: the build type
# keeps its own optimisation and debug flags. RG_HARDEN=OFF leaves them out.
option(RG_HARDEN "Build with Debian's hardening flags (dpkg-buildflags)" ON)

if(RG_HARDEN)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  find_program(RG_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT RG_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags not found (Debian's dpkg-dev, which build-essential brings); "
                        "configure with -DRG_HARDEN=OFF to build without the hardening flags")
  endif()
  set(rg_hardening_compile "")
  set(rg_hardening_link "")
  foreach(var CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${RG_DPKG_BUILDFLAGS} --get ${var}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${var} failed (${rc})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(f IN LISTS flags)
      if(f MATCHES "^-Wl,-z,")
        list(APPEND rg_hardening_link ${f})
      elseif(f MATCHES "^-D_FORTIFY_SOURCE=")
        # The checked functions need the optimiser (glibc warns without it),
        # and a sanitizer build checks every access itself: the checked
        # copies would stop the program before the sanitizer could say where.
        if(NOT (RG_SANITIZE OR RG_TSAN OR RG_FUZZ))
          list(APPEND rg_hardening_compile $<$<NOT:$<CONFIG:Debug>>:${f}>)
        endif()
      elseif(f MATCHES "^-fstack-protector|^-fstack-clash-protection$|^-fcf-protection|^-Wformat|^-Werror=format-security$")
        list(APPEND rg_hardening_compile ${f})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES rg_hardening_compile)
  list(REMOVE_DUPLICATES rg_hardening_link)
  add_compile_options(${rg_hardening_compile})
  add_link_options(${rg_hardening_link})
  message(STATUS "Hardening flags (dpkg-buildflags): ${rg_hardening_compile} ${rg_hardening_link}")
endif()
