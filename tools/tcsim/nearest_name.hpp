// "Did you mean": the known name nearest to a misspelt one, so that a
// refusal or a warning names what was probably meant.
#pragma once

#include <string>
#include <vector>

namespace tcsim {

// The known name (UTF-8) fewest edits away from `name`, letter case aside:
// a character added, dropped, changed, or two neighbours swapped. Empty when
// none is near enough to be a slip (at most 2 edits, or a quarter of the
// name's characters for longer ones, and never the whole name).
std::string nearest_name(const std::string &name, const std::vector<std::string> &known);

// "; did you mean \"NEAREST\"?", or empty when no name is near.
std::string did_you_mean(const std::string &name, const std::vector<std::string> &known);

}  // namespace tcsim
