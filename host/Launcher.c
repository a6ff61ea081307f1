/* The launcher of an installed program (DIR/bin/ecdll-host, DIR/bin/ec-grow-station): linked
 * with the C library alone, it starts where the program, which needs the libraries of
 * DIR/lib/ecdll, could not be loaded. Where that folder is missing it says so, naming it, and
 * ends with status 1; else it runs the program DIR/lib/ecdll/EC_PROGRAM in its place, with the
 * same arguments and environment. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "host/InstalledFolders.h"

int main(int argc, char** argv) {
  (void)argc;
  char folder[4096], problem[4200], program[4200];
  if (EcInstallFolder("bin", folder, sizeof folder) != 0) {
    fprintf(stderr, "%s: %s\n", EC_PROGRAM, EC_NO_INSTALL_FOLDER);
    return 1;
  }
  if (EcInstalledFolderMissing(folder, EC_INSTALL_LIBDIR, problem, sizeof problem)) {
    fprintf(stderr, "%s: %s\n", EC_PROGRAM, problem);
    return 1;
  }
  snprintf(program, sizeof program, "%s/%s/%s", folder, EC_INSTALL_LIBDIR, EC_PROGRAM);
  execv(program, argv);
  fprintf(stderr, "%s: %s cannot be started: %s\n", EC_PROGRAM, program, strerror(errno));
  return 1;
}
