/*
 * Allocates and frees host buffers as a pair over malloc and free.
 */
#include "core/HostRecords.h"

#include <cstdlib>
#include <new>

#include "core/EcDll.h"

char* ec::AllocHostBuffer(std::size_t bytes) {
  // malloc(0) may return null, which would pass for exhausted memory.
  char* buffer = static_cast<char*>(std::malloc(bytes ? bytes : 1));
  if (!buffer) throw std::bad_alloc();
  return buffer;
}

void ec::FreeHostBuffer(void* buffer) { std::free(buffer); }
