# The distribution's hardening flags, as dpkg-buildflags gives them to a Debian package with every
# hardening feature on (stack protector, fortified functions, format checks, read-only relocations
# bound at start-up). The build type keeps its own -O and -g; the file prefix map is our own.
set(hardeningCompile -fstack-protector-strong -Wformat -Werror=format-security)
set(hardeningDefines -D_FORTIFY_SOURCE=2)
set(hardeningLink -Wl,-z,relro -Wl,-z,now)
find_program(VARNEX_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(VARNEX_DPKG_BUILDFLAGS)
if(VARNEX_DPKG_BUILDFLAGS)
  foreach(kind CXXFLAGS CPPFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${VARNEX_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(buildflags_${kind} ${flags})
  endforeach()
  set(hardeningCompile ${buildflags_CXXFLAGS})
  set(hardeningDefines ${buildflags_CPPFLAGS})
  set(hardeningLink ${buildflags_LDFLAGS})
endif()

# Fortified functions need the optimiser: a Debug build would be told so on every file.
foreach(flag IN LISTS hardeningDefines)
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
  else()
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_options(${hardeningCompile})
add_link_options(${hardeningLink})
