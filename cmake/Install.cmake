# The installed layout, relative to the prefix (/usr in the Debian package):
#   bin/unificacao                                    the program
#   bin/unificacao-cli                                the command-line tool for support staff
#   bin/unificacao-support-code                       the support tool (build/support-code)
#   share/unificacao/fonts.conf                       the font mapping of the windows
#   share/applications/unificacao.desktop             the desktop menu entry
#   share/icons/hicolor/<N>x<N>/apps/unificacao.png   its icon, one per size
#
# The places are fixed rather than taken from GNUInstallDirs: the program finds its font
# mapping from its own directory, as ../share/unificacao/fonts.conf.

# Installing and packaging take the tree as built: scripts/package builds just before, and the
# tests of the installation run on a built tree, where a rebuild of everything would be slow.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Directories made by the installation are readable by all whatever the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS unificacao unificacao-cli RUNTIME DESTINATION bin)

# Support staff run the tool by hand, so it goes on PATH; there a bare "support-code" could be
# any product's, hence the program's name in front. The build tree keeps the short name.
install(PROGRAMS $<TARGET_FILE:support-code> DESTINATION bin RENAME unificacao-support-code)

install(FILES ${PROJECT_SOURCE_DIR}/ui/fonts/fonts.conf DESTINATION share/unificacao)
install(FILES ${PROJECT_SOURCE_DIR}/data/unificacao.desktop DESTINATION share/applications)
install(DIRECTORY ${PROJECT_BINARY_DIR}/data/icons/ DESTINATION share/icons/hicolor)

# Everything the installation holds, to build just that: cmake --build DIR --target installed-files
add_custom_target(installed-files DEPENDS unificacao unificacao-cli support-code desktop-icons)
