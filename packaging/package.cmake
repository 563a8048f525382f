# What is installed beside the programs, and the Debian package made of it. Debian policy: man
# pages and the changelog compressed with gzip -9n (no name or time stamp inside, so that the
# package is reproducible), a machine-readable copyright file, stripped binaries, dependencies
# from dpkg-shlibdeps. scripts/build-package.sh builds it as a packager would and runs lintian.

find_program(QM_GZIP gzip REQUIRED)
set(QM_COMPRESSED_DIR ${PROJECT_BINARY_DIR}/compressed)
set(QM_COMPRESSED_FILES)
foreach(source docs/quillmark.1 docs/quillmark-render.1 packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${QM_COMPRESSED_DIR}/${name}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QM_COMPRESSED_DIR}
    COMMAND sh -c [["$0" -9n -c "$1" > "$2"]] ${QM_GZIP} ${PROJECT_SOURCE_DIR}/${source} ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  list(APPEND QM_COMPRESSED_FILES ${output})
endforeach()
add_custom_target(quillmark_compressed_docs ALL DEPENDS ${QM_COMPRESSED_FILES})

install(FILES ${QM_COMPRESSED_DIR}/quillmark.1.gz ${QM_COMPRESSED_DIR}/quillmark-render.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QM_COMPRESSED_DIR}/changelog.gz packaging/copyright docs/qm4.txt README.md
        docs/catalog-database.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/EPSON9.CFG data/EPSON24.CFG DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR "${QM_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${QM_AUTHORS} ${QM_BUG_REPORT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print diskette labels on a dot-matrix printer")
# The extended description as the control file shows it: lines of at most 79 characters.
set(CPACK_PACKAGE_DESCRIPTION
"Quillmark reads the root directory of a diskette (a USB or classic floppy
drive, a mounted floppy or a FAT12/FAT16 image file) and prints its labels on
a dot-matrix printer: a heading with the date, the free and total bytes and
the volume name, up to five comment lines and the file list, in four formats
and four label sizes, in 1 to 9 copies. It runs on an 80x25 text screen with
menus, a pick list and a line editor, and in a batch mode that labels a whole
collection of images and writes a catalog of it as CSV or JSON.
.
quillmark-render shows what the printer stream prints, as a PDF or PNG of the
labels on continuous stock or placed on a sheet of labels for a laser or
inkjet printer.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# quillmark-render draws with DejaVu Sans Mono.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QM_HOMEPAGE}")
set(CPACK_STRIP_FILES ON)
include(CPack)
