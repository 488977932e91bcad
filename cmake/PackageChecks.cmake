# Read by cpack before it makes each package. The Debian package names the libraries the
# programs link through dpkg-shlibdeps; without the tool CPack only says so in passing and makes
# a package that installs and then cannot start, so here its absence stops the packaging.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(UNIF_SHLIBDEPS dpkg-shlibdeps)
  if(NOT UNIF_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian package dpkg-dev): the package would "
                        "not depend on the libraries the programs link")
  endif()
endif()
