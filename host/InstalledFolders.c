/*
 * Cuts names off the end of the executable's own path to reach the installation's folder, and
 * checks that a subfolder stands there.
 */
#include "host/InstalledFolders.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int EcInstallFolder(const char* subfolder, char* folder, size_t size) {
  if (size < 2) return -1;
  const ssize_t length = readlink("/proc/self/exe", folder, size - 1);
  /* readlink cuts silently and adds no NUL; a result that fills size - 1 bytes may be cut, so it
     is refused. */
  if (length <= 0 || (size_t)length >= size - 1) return -1;
  folder[length] = '\0';
  /* The program's name, then one folder for each name of subfolder. */
  int up = 1;
  /* "lib/ecdll" has two names, so up becomes 3 and /a/lib/ecdll/prog ends as /a. */
  for (const char* c = subfolder; *c; ++c)
    if (*c != '/' && (c == subfolder || c[-1] == '/')) ++up;
  for (; up > 0; --up) {
    char* slash = strrchr(folder, '/');
    if (!slash) return -1;
    *slash = '\0';
  }
  return 0;
}

int EcInstalledFolderMissing(const char* installFolder, const char* subfolder, char* problem, size_t size) {
  char folder[4096];
  struct stat status;
  if (snprintf(folder, sizeof folder, "%s/%s", installFolder, subfolder) < (int)sizeof folder &&
      stat(folder, &status) == 0 && S_ISDIR(status.st_mode))
    return 0;
  snprintf(problem, size, "the installation's folder %s is missing", folder);
  return 1;
}
