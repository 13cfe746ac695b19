// What the host sees of the database client substitute's handles: how many
// are live and how many calls were refused for naming a handle that is not.
// After a run, both should be 0: a live handle is a leak, a refused call is
// a caller that used a handle after releasing it (or never had one).
#ifndef OCISUB_HANDLES_HPP
#define OCISUB_HANDLES_HPP

#include <cstddef>

namespace ocisub {

std::size_t live_handle_count();
std::size_t refused_handle_calls();

}  // namespace ocisub

#endif
