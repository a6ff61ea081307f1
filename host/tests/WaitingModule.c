/* A module of the tests' own, with the nine functions of core/EcDllC.h: each answers 0 at once
 * but the window call, which says on standard error that it is under way and waits there until
 * a signal ends the process. A test interrupts a host there, knowing what it has played. */
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/EcDllC.h"

int EcInit(void* hostDb, void* hostApp) {
  (void)hostDb, (void)hostApp;
  return 0;
}
void EcDestroy(void) {}
int EcGetData(int type, char** out, int* outLen, const char* in, int inLen) {
  (void)type, (void)in, (void)inLen;
  *out = NULL;
  *outLen = 0;
  return 0;
}
int EcCallWin(int code, void* data, int len) {
  static const char said[] = "window under way\n";
  (void)code, (void)data, (void)len;
  if (write(STDERR_FILENO, said, sizeof said - 1) != (ssize_t)(sizeof said - 1)) abort();
  for (;;) pause();
}
int EcSetData(int type, void* data, int len) {
  (void)type, (void)data, (void)len;
  return 0;
}
char* EcGetErrText(char** out) {
  char* text = calloc(1, 1);
  if (out) *out = text;
  return text;
}
void EcFreePtr(void* p) { free(p); }
int EcSetSavePtr(void* ctx, SaveCallback fn) {
  (void)ctx, (void)fn;
  return 0;
}
int EcSetRightPtr(void* ctx, RightCallback fn) {
  (void)ctx, (void)fn;
  return 0;
}
