/* A host written in C, built by scripts/tests/install_test.sh against an installation's headers
 * only (EcDllC.h, QorDbHostC.h): it opens a fresh station through the server's C interface,
 * loads the module by its path, starts it, installs its callbacks, reads the worksheets of a
 * certifier (data type 14: none on a fresh station) and opens the current-stock window (11),
 * which the stock user driver closes at once.
 *   CHost MODULE SEED_FOLDER STATION_FOLDER DATA_FOLDER
 * Exit status 0 when every call answered as it should; the failing one on standard error. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "EcDllC.h"
#include "QorDbHostC.h"

/* dlsym's result as a pointer to a function: ISO C converts no object pointer to one, so the
 * bytes are copied. */
_Static_assert(sizeof(void*) == sizeof(EcInitFn*), "function and object pointers differ in size");
#define BIND(module, fn, name)             \
  do {                                     \
    void* symbol_ = dlsym(module, name);   \
    memcpy(&(fn), &symbol_, sizeof(fn));   \
  } while (0)

/* The host's callbacks: every right granted, every save accepted. */
static int OnSave(int kind, void* ctx, void* record, int length, int reserved1, int reserved2) {
  (void)kind, (void)ctx, (void)record, (void)length, (void)reserved1, (void)reserved2;
  return 0;
}
static int OnRight(int right, int windowCode, void* ctx) {
  (void)right, (void)windowCode, (void)ctx;
  return 1;
}

/* The host's main window, as the module receives it: any non-null handle of the host's own. */
static char hostWindow;

static int Fail(const char* what, int status, const char* why) {
  fprintf(stderr, "CHost: %s: %d %s\n", what, status, why ? why : "");
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: CHost MODULE SEED_FOLDER STATION_FOLDER DATA_FOLDER\n");
    return 2;
  }
  const char* moduleFile = argv[1];
  const char* seedFolder = argv[2];
  const char* stationFolder = argv[3];
  const char* dataFolder = argv[4];
  char error[512];
  char cut[8];
  int created = -1;

  /* No server open: refused, the reason cut to the buffer given. */
  int status = QdbHostOpenStation(seedFolder, stationFolder, &created, cut, sizeof cut);
  if (status != 10004 || created != 0 || strlen(cut) != sizeof cut - 1 || QdbHostIsOpen() != 0)
    return Fail("a station opened with no server", status, cut);

  if ((status = QdbHostOpenServer(dataFolder, error, sizeof error)) != 0) return Fail("QdbHostOpenServer", status, error);
  if ((status = QdbHostOpenStation(seedFolder, stationFolder, &created, error, sizeof error)) != 0 || created != 1)
    return Fail("QdbHostOpenStation (new)", status, error);
  /* Opened again, the station is kept: nothing created. */
  if ((status = QdbHostOpenStation(seedFolder, stationFolder, &created, error, sizeof error)) != 0 || created != 0)
    return Fail("QdbHostOpenStation (again)", status, error);
  char settingsTemplate[4096];
  snprintf(settingsTemplate, sizeof settingsTemplate, "%s/EcKulso.ini", stationFolder);
  if (chdir(dataFolder) != 0) return Fail("chdir", 0, dataFolder);
  if ((status = QdbHostWriteSettings(settingsTemplate, "EcKulso.ini", error, sizeof error)) != 0)
    return Fail("QdbHostWriteSettings", status, error);
  const int connection = QdbHostConnect();
  if (connection <= 0) return Fail("QdbHostConnect", connection, "");

  void* module = dlopen(moduleFile, RTLD_NOW | RTLD_LOCAL);
  if (!module) return Fail("dlopen", 0, dlerror());
  EcInitFn* init = NULL;
  EcDestroyFn* destroy = NULL;
  EcGetDataFn* getData = NULL;
  EcCallWinFn* callWin = NULL;
  EcGetErrTextFn* errText = NULL;
  EcFreePtrFn* freePtr = NULL;
  EcSetSavePtrFn* setSave = NULL;
  EcSetRightPtrFn* setRight = NULL;
  BIND(module, init, "EcInit");
  BIND(module, destroy, "EcDestroy");
  BIND(module, getData, "EcGetData");
  BIND(module, callWin, "EcCallWin");
  BIND(module, errText, "EcGetErrText");
  BIND(module, freePtr, "EcFreePtr");
  BIND(module, setSave, "EcSetSavePtr");
  BIND(module, setRight, "EcSetRightPtr");
  if (!init || !destroy || !getData || !callWin || !errText || !freePtr || !setSave || !setRight) return Fail("dlsym", 0, dlerror());

  const char* step = "EcInit";
  int result = init(QdbHostConnectionHandle(connection), &hostWindow);
  if (result == 0) {
    step = "EcSetSavePtr";
    result = setSave(NULL, OnSave);
  }
  if (result == 0) {
    step = "EcSetRightPtr";
    result = setRight(NULL, OnRight);
  }
  if (result == 0) {
    step = "EcGetData 14";
    char* worksheets = NULL;
    int length = -1;
    result = getData(14, &worksheets, &length, "CHost", 0);
    if (result == 0 && length != 0) return Fail("EcGetData 14 on a fresh station", length, "bytes");
    freePtr(worksheets);
  }
  if (result == 0) {
    step = "EcCallWin 11";
    result = callWin(11, NULL, 0);
  }
  if (result != 0) {
    char* text = errText(NULL);
    Fail(step, result, text);
    freePtr(text);
    return 1;
  }
  destroy();
  dlclose(module);
  if ((status = QdbHostDisconnect(connection)) != 0) return Fail("QdbHostDisconnect", status, "");
  QdbHostCloseServer();
  if (QdbHostIsOpen() != 0) return Fail("QdbHostCloseServer", 1, "still open");
  printf("CHost: station created, EcInit 0, EcGetData 0, window 11 answered 0\n");
  return 0;
}
