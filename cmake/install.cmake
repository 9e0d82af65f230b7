# How Vellamond is installed (cmake --install) and packaged (cpack, a .deb).
# The programs go to bin/; the side files that a build puts beside the
# program go to the data folder, where the installed program looks for them.
# Finding that folder is what tells the program it is installed, and an
# installed copy never runs as a developer's build (app/services.h):
# installing or packaging a developer's build is safe.
#
# Two packages come out of one build: vellamond, the programs, and
# python3-vellamond, the Python module, each an install component.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)

install(TARGETS vellamond vellamond-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/HAND-M.CUR DESTINATION ${VELLAMOND_INSTALL_DATADIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Splash DESTINATION ${VELLAMOND_INSTALL_DATADIR})
# The sample database is made by the build when it knows how; a build of the
# program alone leaves it out, and so does the installation then.
get_property(VELLAMOND_SAMPLE_DATABASE GLOBAL PROPERTY VELLAMOND_SAMPLE_DATABASE)
if(VELLAMOND_SAMPLE_DATABASE)
  install(FILES ${VELLAMOND_SAMPLE_DATABASE} DESTINATION ${VELLAMOND_INSTALL_DATADIR}/Samples OPTIONAL)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/resources/vellamond.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What software centres show of the program; its release is this version.
set(metainfo example.kestrilon.Vellamond.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/resources/metainfo/${metainfo}.in ${PROJECT_BINARY_DIR}/metainfo/${metainfo} @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/metainfo/${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# Manual pages and the changelog go compressed as Debian keeps them: no name
# or time in the gzip header, so that builds agree.
find_program(GZIP gzip REQUIRED)
function(gzip_beside file)
  add_custom_command(OUTPUT ${file}.gz COMMAND ${GZIP} -n -9 -c ${file} > ${file}.gz DEPENDS ${file})
endfunction()

# The compiler's notes in an installed program are of no use to users;
# strip keeps them, as Debian's own packaging does not. `file` is under the
# prefix.
function(install_without_compiler_notes file component)
  install(CODE "
    execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}
                    COMMAND_ERROR_IS_FATAL ANY)" COMPONENT ${component})
endfunction()

# The manual pages show the project's version.
set(compressed_pages)
foreach(page vellamond.1 vellamond-cli.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  gzip_beside(${PROJECT_BINARY_DIR}/man/${page})
  list(APPEND compressed_pages ${PROJECT_BINARY_DIR}/man/${page}.gz)
endforeach()
# The package's history, under the name Debian gives it in a package that is
# its own upstream.
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
gzip_beside(${PROJECT_BINARY_DIR}/debian/changelog)
add_custom_target(documentation ALL DEPENDS ${compressed_pages} ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz ${PROJECT_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellamond)
foreach(program vellamond vellamond-cli)
  install_without_compiler_notes(${CMAKE_INSTALL_BINDIR}/${program} programs)
endforeach()

if(VELLAMOND_PYTHON)
  # Debian's folder for packaged modules: on Python's path under /usr.
  # Under another prefix, point PYTHONPATH at it, or set this to that
  # prefix's site folder (lib/python3.X/dist-packages under /usr/local).
  set(VELLAMOND_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
      "Where the Python module goes, under the prefix")
  install(TARGETS vellamond_python LIBRARY DESTINATION ${VELLAMOND_PYTHON_INSTALL_DIR} COMPONENT python)
  install(FILES ${PROJECT_SOURCE_DIR}/src/python/vellamond.pyi DESTINATION ${VELLAMOND_PYTHON_INSTALL_DIR}
          COMPONENT python)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz ${PROJECT_SOURCE_DIR}/resources/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-vellamond COMPONENT python)
  install_without_compiler_notes(${VELLAMOND_PYTHON_INSTALL_DIR}/$<TARGET_FILE_NAME:vellamond_python> python)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellamond)
set(CPACK_PACKAGE_VENDOR Kestrilon)
set(CPACK_PACKAGE_CONTACT "Kestrilon <${VELLAMOND_SUPPORT_ADDRESS}>")
# Each package's description starts with its own summary line, so the
# project-wide summary CPack would put in front of both stays unset.
set(vellamond_summary "appends every row of one Access table to another")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vellamond appends every row of one Microsoft Access table to another,\n"
    "in the same database or another one, without Access: it reads and\n"
    "writes the .mdb and .accdb file formats itself. The package holds the\n"
    "desktop program vellamond and the command line vellamond-cli.")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are those of the shared libraries the programs link
# (Qt 6 Widgets, OpenSSL's libcrypto), as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(VELLAMOND_HOME_PAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELLAMOND_HOME_PAGE})
endif()
# Users get the programs without their debugging information.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME vellamond)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "${vellamond_summary}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENTS_ALL programs)
if(VELLAMOND_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-vellamond)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  string(CONCAT CPACK_COMPONENT_PYTHON_DESCRIPTION
      "reads, appends to and creates Access tables from Python\n"
      "The Python module vellamond reads the rows of Microsoft Access tables\n"
      "(.mdb, .accdb) as Python values, appends rows a program made, and\n"
      "creates databases and tables, without Access.")
  # The module is built for one version of Python, whose interpreter it
  # needs besides the libraries it links.
  set(python_version ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
  math(EXPR python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${python_version}), python3 (<< ${Python3_VERSION_MAJOR}.${python_next})")
endif()
include(CPack)
