/*
 * Calls the CRT's _heapmin to release unused heap memory to the system.
 */
#include "platform/heap_trim.h"

#include <malloc.h>

namespace murmelo {

void returnFreedHeapToSystem() { _heapmin(); }

}  // namespace murmelo
