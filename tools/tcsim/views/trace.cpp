// trace.txt: every server call of the run in order, with its key arguments
// and the status of a fault that made it fail; a line opens each part.
#include "views/views.hpp"

#include <sstream>

#include "charset.hpp"

namespace tcsim {

std::string trace_view(const RunRecord &record) {
    std::ostringstream out;
    for (const PartRecord &part : record.parts()) {
        if (part.number == 0) out << "--- start-up\n";
        else out << "--- step " << part.number << ": " << part.kind << " " << part.summary << "\n";
        for (const tcs::Event &e : part.server_events) {
            if (e.kind != tcs::Event::Kind::call && e.kind != tcs::Event::Kind::print) continue;
            out << gbk_to_utf8(e.function + "(" + e.text + ")");
            if (e.code) out << " -> injected " << e.code;
            out << "\n";
        }
    }
    return out.str();
}

}  // namespace tcsim
