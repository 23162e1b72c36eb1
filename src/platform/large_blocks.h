#pragma once

namespace wn {

// Gives every large block of memory pages of its own, once at start, before the first window.
//
// The receive log's text grows by doubling into ever larger blocks, and the queue of text
// waiting for the log is emptied and filled again. The C library on Linux raises its size for
// "large" each time a large block is freed, so after the first emptied queue the log's text
// grows inside the ordinary heap: every doubling copies it, and each old copy stays in the
// process's memory as a hole. That costs nearly the text's size again (about 4 bytes a logged
// character instead of about 2.5). With a fixed size for "large", a growing block is moved in the
// address space without a copy, and a freed one goes back to the system.
//
// Elsewhere (not the GNU C library) it does nothing.
void keepLargeBlocksApart();

}  // namespace wn
