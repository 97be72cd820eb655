# What the install adds beyond the targets' own rules: the SDK's CMake package, the package
# documentation a distribution expects, and the Debian package (cpack -G DEB).
include(CMakePackageConfigHelpers)

# The SDK: find_package(Quillon) gives Quillon::qlnlib, Quillon::LustrelKit and
# Quillon::qlnplatform and qln_plugin_package().
install(EXPORT QuillonTargets NAMESPACE Quillon:: DESTINATION ${QLN_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/QuillonConfig.cmake.in
    ${CMAKE_BINARY_DIR}/cmake/QuillonConfig.cmake INSTALL_DESTINATION ${QLN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/QuillonConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/QuillonConfig.cmake
    ${CMAKE_BINARY_DIR}/cmake/QuillonConfigVersion.cmake cmake/QuillonPlugin.cmake
    DESTINATION ${QLN_INSTALL_CMAKEDIR})

# Package documentation: the copyright notice and the changelog, compressed as Debian keeps it.
configure_file(cmake/package/copyright ${CMAKE_BINARY_DIR}/package/copyright @ONLY)
configure_file(cmake/package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
find_program(QLN_GZIP gzip)
if(QLN_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
        COMMAND ${QLN_GZIP} -9nc ${CMAKE_BINARY_DIR}/package/changelog > ${CMAKE_BINARY_DIR}/package/changelog.gz
        DEPENDS ${CMAKE_BINARY_DIR}/package/changelog)
    add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
    install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The Debian package: everything above below /usr, dependencies computed from the shared
# libraries by dpkg-shlibdeps (our own private ones are found in the package), plus what is
# loaded at run time without being linked.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "Quillon")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillon maintainers <${QLN_VENDOR_SUPPORT_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Quillon business application server")
# The long description: CPack puts the summary before it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quillon logs the user in to a Quillon server over HTTP or HTTPS, shows the
user's applications and screens in a tree, keeps the client and its plug-in
packages up to date from the server and moves files to and from it.

The package also holds the plug-in SDK (headers and a CMake package) and the
settings tool qlnreg.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QLN_VENDOR_SITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps runs in the staging folder: the private folder relative to it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${QLN_INSTALL_LIBDIR})
# Loaded at run time: Qt's platform plug-ins, the browser's helper process, the fonts the
# kit maps its design fonts to, and libcurl (opened on the first transfer; the version that
# takes protocol lists as text).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6webenginecore6-bin, fonts-liberation, fonts-dejavu-core, libcurl4 (>= 7.85)")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
