/* The folders of an installation (cmake/EcInstall.cmake) as its programs find them: the
 * programs themselves (host/Installation.h) and their launchers in DIR/bin (host/Launcher.c),
 * which start with the C library alone and so can say what is missing where a program could
 * not even be loaded. */
#ifndef HOST_INSTALLEDFOLDERS_H
#define HOST_INSTALLEDFOLDERS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a program says when it cannot tell where it lies. */
#define EC_NO_INSTALL_FOLDER "the program cannot tell the folder it lies in (/proc/self/exe)"

/* DIR of the running program, which lies in DIR/subfolder ("bin", "lib/ecdll"): its own file
 * (/proc/self/exe) without its name and as many folders as subfolder names. 0, or -1 when it
 * cannot be told or does not fit into size bytes. */
int EcInstallFolder(const char* subfolder, char* folder, size_t size);

/* 0 when DIR/subfolder is a folder; else 1, with "the installation's folder DIR/subfolder is
 * missing" in problem (size bytes, cut to fit). */
int EcInstalledFolderMissing(const char* installFolder, const char* subfolder, char* problem, size_t size);

#ifdef __cplusplus
}
#endif

#endif
