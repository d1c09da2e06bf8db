// Fresh memory's pages made (zeroed and mapped) on request rather than at
// the first write to each: a reader that fills a large array from one
// thread spends a tenth of its time in the system's page faults, which
// several threads can take ahead of it, each for a part of the array.
// Linux only; elsewhere the pages come at the first write, as ever.
#pragma once

#include <cstddef>

namespace modeler {

// Makes the whole pages within [memory, memory + bytes), which must be
// writable memory the caller owns; they hold zeros, as fresh memory does.
// Only a request: a refusal leaves them to the first write.
void makePagesNow(void* memory, size_t bytes);

}  // namespace modeler
