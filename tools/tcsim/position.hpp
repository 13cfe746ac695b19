// A place in a scenario file, for messages that point at it.
#pragma once

namespace tcsim {

struct Position {
    int line = 0;
    int column = 0;
};

}  // namespace tcsim
