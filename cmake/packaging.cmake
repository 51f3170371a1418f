# A Debian package of the installed program: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "The Quillet volunteers")
set(CPACK_PACKAGE_CONTACT "The Quillet volunteers <quillet@example.com>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch renamer giving files sequentially numbered names")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.example.com/")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# The menu entry names the program by its installed path, which only a DESTDIR install
# with the real prefix gives.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The folders CPack makes itself (/usr and the like) get the same modes as the installed ones.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the binary itself (dpkg-shlibdeps); the font the windows were
# laid out for is not linked, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# exiv2's library is named by its ABI on each release (Debian 12's libexiv2-27, Debian 13's
# libexiv2-28); dpkg-shlibdeps adds the exact one, and this names it for a reader.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, libexiv2-27 | libexiv2-28")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quillet gives every file of one folder a new name in one operation: an
optional prefix, a zero-padded sequence number and the file's extension,
such as Trip 01.jpg. The renamed files are copies written into a folder
of your choice; the originals go to the desktop trash only when asked.
.
It can keep, remove or replace the extensions, rename only the file types
listed, use no more zeros than the number of files needs, and never
overwrites an existing file unless told to.")

include(CPack)
