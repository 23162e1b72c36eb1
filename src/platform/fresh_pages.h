#pragma once
#include <cstddef>

namespace wn {

// Maps the pages of a block just allocated, in one call, before it is filled. Otherwise the
// system maps them one fault at a time as they are first written, and a fault costs several
// times what mapping the page in a batch does (about twice as much on the machines measured,
// more under a virtual machine). For blocks filled right away and kept: a structure that grows
// by large blocks on a busy line. Linux only: elsewhere (Windows among them) and on an older
// kernel it is not available and does nothing; the pages are then mapped as they are written.
void mapFreshPages(void* block, std::size_t bytes);

}  // namespace wn
