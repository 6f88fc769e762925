/*
 * Asks glibc's malloc_trim to return free heap memory, keeping no padding at the top of the heap.
 */
#include "platform/heap_trim.h"

#include <malloc.h>

namespace murmelo {

void returnFreedHeapToSystem() { malloc_trim(0); }

}  // namespace murmelo
