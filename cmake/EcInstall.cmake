# The installation a host ships (README, "What a host ships"):
#   cmake --install <build folder> --prefix DIR
# DIR/lib/ecdll: the module and every library of the project it needs or loads by name, each
#   finding the others in its own folder ($ORIGIN);
# DIR/bin: the launchers of the host stand-in and the grown-station tool, which lie in
#   DIR/lib/ecdll beside the libraries (host/Launcher.c: a launcher names the library folder
#   where it is missing);
# DIR/share/ecdll: their seed data, station files and scenarios (host/Installation.h), which
#   they take from there only;
# DIR/include/ecdll: the C interfaces of the module's nine functions and of the server's host
#   side;
# DIR/lib/cmake/EcDll, DIR/lib/pkgconfig: the CMake package and the pkg-config file of both.
# The folder can be moved anywhere: nothing in it names a path of the build or the sources.

# The module, the libraries it is linked with and those it loads by name ("qordbcli.dll",
# "EDI2RDM.DLL", "XML_Exchange.dll", "DUVUDEREDIZO.DLL"), and the server's host side for C.
set(EC_SHIPPED_LIBRARIES EcDll qordbcli qordbhost edi2rdm edi_folders xml_exchange duvuderedizo
  platform_vcl platform_win)
# The programs as linked for an installation: holding no path of the build or the sources
# (host/CMakeLists.txt).
set(EC_SHIPPED_PROGRAMS ecdll-host_installed ec-grow-station_installed)
# Installed as files, their run path set in the installed copy: a target with an install rule
# is linked with its build run path padded for the change, and the padding (empty entries)
# would have the build folder's programs search the current folder for libraries. The build
# run path begins with "$ORIGIN/" (its own folder), so it is never shorter than the installed
# one that replaces it.
set_target_properties(${EC_SHIPPED_LIBRARIES} ${EC_SHIPPED_PROGRAMS} PROPERTIES BUILD_RPATH "$ORIGIN/")
function(ec_install_elf target destination runpath)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${destination})
  else()
    install(FILES $<TARGET_FILE:${target}> DESTINATION ${destination})
  endif()
  install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
    NEW_RPATH \"${runpath}\")")
endfunction()
foreach(target IN LISTS EC_SHIPPED_LIBRARIES)
  ec_install_elf(${target} ${EC_INSTALL_LIBDIR} "$ORIGIN")
endforeach()
foreach(target IN LISTS EC_SHIPPED_PROGRAMS)
  ec_install_elf(${target} ${EC_INSTALL_LIBDIR} "$ORIGIN")
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/schema/seed/ DESTINATION ${EC_INSTALL_DATADIR}/seed
  FILES_MATCHING PATTERN "*.seed")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/station/ DESTINATION ${EC_INSTALL_DATADIR}/station)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/scenarios/ DESTINATION ${EC_INSTALL_DATADIR}/scenarios)
install(FILES ${PROJECT_SOURCE_DIR}/station/QorDbHostC.h DESTINATION include/ecdll)
install(FILES ${PROJECT_SOURCE_DIR}/core/EcDllC.h DESTINATION include/ecdll)

# ec_installation_test(<name> <script> [ARGUMENTS...]): scripts/tests/<script> as the test
# install.<name>, given the build folder, the sources, the C compiler, the arguments and the
# sanitizer flags hosts are compiled with.
function(ec_installation_test name script)
  if(NOT EC_FUZZ)
    add_test(NAME install.${name}
      COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/tests/${script} ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
        ${CMAKE_C_COMPILER} ${ARGN} "$<$<BOOL:${EC_SANITIZE}>:-fsanitize=address,undefined>")
  endif()
endfunction()

# The installation moved elsewhere plays the demo day, and a host written in C
# (host/tests/CHost.c, compiled against the installation) opens a station and a window
# through it; nothing may be loaded from the build folder or the sources. Each part an entry.
ec_installation_test(MovedInstallation.Files install_test.sh files)
ec_installation_test(MovedInstallation.Day install_test.sh day)
ec_installation_test(MovedInstallation.Hosts install_test.sh hosts)
# Each installed library exports what its script lists (cmake/EcExports.cmake), and a host's own
# names of the same spelling change nothing the module does.
ec_installation_test(Exports.Listed exports_test.sh ${CMAKE_CXX_COMPILER} listed)
ec_installation_test(Exports.HostNames exports_test.sh ${CMAKE_CXX_COMPILER} names)

# The programs' launchers in DIR/bin: they need no library of the project, so no run path.
install(PROGRAMS $<TARGET_FILE:ecdll-host_launcher> $<TARGET_FILE:ec-grow-station_launcher> DESTINATION bin)

# The CMake package (find_package(EcDll CONFIG)) and the pkg-config file (ecdll.pc), each
# finding the installation from its own place. Their version is the module's.
file(STRINGS ${PROJECT_SOURCE_DIR}/core/dm_EcMain.h EC_VERSION REGEX "kModuleVersion = [0-9]+")
string(REGEX REPLACE ".*kModuleVersion = ([0-9]+).*" "\\1" EC_VERSION "${EC_VERSION}")
include(CMakePackageConfigHelpers)
configure_file(${PROJECT_SOURCE_DIR}/cmake/EcDllConfig.cmake.in ${CMAKE_BINARY_DIR}/package/EcDllConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/EcDllConfigVersion.cmake VERSION ${EC_VERSION}
  COMPATIBILITY AnyNewerVersion)
configure_file(${PROJECT_SOURCE_DIR}/cmake/ecdll.pc.in ${CMAKE_BINARY_DIR}/package/ecdll.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/EcDllConfig.cmake ${CMAKE_BINARY_DIR}/package/EcDllConfigVersion.cmake
  DESTINATION lib/cmake/EcDll)
install(FILES ${CMAKE_BINARY_DIR}/package/ecdll.pc DESTINATION lib/pkgconfig)

# A host written in C (host/tests/CHost.c) built against the installation moved elsewhere, as
# hosts build: with CMake's find_package and with pkg-config; each opens a station and a window.
ec_installation_test(HostBuilds.CMake host_build_test.sh cmake)
ec_installation_test(HostBuilds.PkgConfig host_build_test.sh pkgconfig)
