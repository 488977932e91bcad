# The Debian package, made by CPack from the installed layout (cmake/Install.cmake) under /usr:
#   cpack -G DEB        in a build tree, gives unificacao_<version>_<architecture>.deb
# scripts/package does the whole of it on a Release tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME unificacao)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)

set(UNIF_PACKAGE_MAINTAINER "Suporte KEPO <suporte@kepo.invalid>"
  CACHE STRING "Maintainer field of the Debian package: name <address>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${UNIF_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "unificação de cadastros duplicados do KEPO - Automação Hoteleira")
set(CPACK_PACKAGE_DESCRIPTION
  "Ferramenta de manutenção do banco de dados Firebird do KEPO. O operador
escolhe o tipo de cadastro (clientes, empresas, mídias, nacionalidades,
produtos e serviços, profissões), marca o registro principal e os duplicados
e unifica: as referências passam ao principal, os duplicados são apagados e
a unificação fica registrada no histórico e num relatório.")

# dpkg-shlibdeps names the packages of the libraries the programs link, with the versions they
# need; it cannot see what is loaded or read at run time, listed here: the window system's
# platform plugin, the engine that opens a local database in-process, and the faces the
# windows are drawn in (see ui/fonts/fonts.conf).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, firebird3.0-server-core, fonts-wine, fonts-liberation, fonts-dejavu-core")

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageChecks.cmake)

include(CPack)
