#pragma once
// Qt opens its plugins, fonts and sockets as it needs them; out of
// descriptors, it waits for ever on a reply that never comes, past any
// signal. The laboratory makes sure of enough before it starts.

#include <optional>
#include <string>

namespace shell {

// Raises this process's soft limit of open descriptors to what the
// laboratory needs, where the hard limit allows. Where it does not, why the
// laboratory cannot start, in one Russian line for stderr.
std::optional<std::string> EnsureDescriptors();

}  // namespace shell
