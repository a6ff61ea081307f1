# What each library the installation ships exports (README, "What a host ships"): this file is
# the one list. A host loads the module beside its own names, and a process resolves a name to
# the first object that defines it, the program first: a library that exported "Application" or
# "GetLastError()" would bind to the host's. So each library exports only
#   - the C functions a host calls or that are looked up by name (dlsym, GetProcAddress), under
#     the names that interface fixes or under the project's prefixes (Ec, Qdb, Instrument);
#   - the C++ names its project siblings call across libraries, all inside the project's own
#     namespaces (ecwin, ecvcl, qordb, vodfolders);
# every other name is local, and each library's calls of its own functions bind inside it
# (-Bsymbolic-functions; its exported data stays interposable, as copy relocations need).
#
# ec_exports(<target> [C names...] [NAMESPACES namespaces...]) writes the version script
# <build>/exports/<target>.map and links the target with it. A C name may end in "*" (a prefix).
# scripts/tests/exports_test.sh holds every installed library to its script.
function(ec_exports target)
  cmake_parse_arguments(A "" "" "C;NAMESPACES" ${ARGN})
  set(text "/* What lib${target}.so exports: generated from cmake/EcExports.cmake. */\n{\n  global:\n")
  foreach(name IN LISTS A_C)
    string(APPEND text "    ${name};\n")
  endforeach()
  if(A_NAMESPACES)
    string(APPEND text "    extern \"C++\" {\n")
    foreach(namespace IN LISTS A_NAMESPACES)
      # The namespace's functions and objects (static locals of inline functions among them),
      # and what the compiler makes for its classes and objects.
      foreach(kind "" "typeinfo for " "typeinfo name for " "vtable for " "VTT for " "construction vtable for "
          "guard variable for " "non-virtual thunk to " "virtual thunk to ")
        string(APPEND text "      \"${kind}${namespace}::*\";\n")
      endforeach()
    endforeach()
    string(APPEND text "    };\n")
  endif()
  string(APPEND text "  local:\n    *;\n};\n")
  set(map ${CMAKE_BINARY_DIR}/exports/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "${text}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}" "LINKER:-Bsymbolic-functions")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# The module: its nine functions (core/EcDllC.h).
ec_exports(EcDll C EcInit EcDestroy EcGetData EcCallWin EcSetData EcGetErrText EcFreePtr EcSetSavePtr
  EcSetRightPtr)
# The server's host side for a host in C (station/QorDbHostC.h).
ec_exports(qordbhost C QdbHostOpenServer QdbHostOpenStation QdbHostWriteSettings QdbHostConnect
  QdbHostDisconnect QdbHostCloseServer QdbHostIsOpen QdbHostServerFileProblem)
# The server ("qordbcli.dll"): its entry points as C functions (QorDbCli.h), called by the host
# stand-in and the VOD library, its export table for GetProcAddress (platform/win/WinLibrary.h),
# and its C++ interface (QorDbHost.h) for the host stand-in and the server's host side.
ec_exports(qordbcli C Qdb* EcWinExportTable NAMESPACES qordb)
# The VOD library ("EDI2RDM.DLL"): its entry points only through its export table.
ec_exports(edi2rdm C EcWinExportTable)
# The inbox files the module's transport and the VOD library share (edi/EdiFolders.h).
ec_exports(edi_folders NAMESPACES vodfolders)
# The exchange library ("XML_Exchange.dll"): looked up by their plain names
# (platform/xmlexchange/XmlExchange.h).
ec_exports(xml_exchange C InitLibrary DestroyLibrary PostUzenet Regisztracio XmlSetTimeout
  XmlSetPostDeadline)
# The instrument library ("DUVUDEREDIZO.DLL"): its ordinals through its export table; the
# script calls by name for the host stand-in and the tests (platform/instrument/Duvuderedizo.h).
ec_exports(duvuderedizo C EcWinExportTable InstrumentLoadScript InstrumentJournal InstrumentFailures)
# The form library and the Windows layer, one in a process: one application object, one drive
# map, one last error.
ec_exports(platform_vcl NAMESPACES ecvcl)
ec_exports(platform_win NAMESPACES ecwin)
