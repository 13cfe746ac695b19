// trace.txt: every server call of the run in order, with its key arguments
// and the status of a fault that made it fail; a line opens each part.
// Objects are named by their scenario reference; an object the run made
// itself has none and keeps its number ("#57").
#include "views/views.hpp"

#include <cctype>
#include <ostream>

#include "charset.hpp"

namespace tcsim {

namespace {

// The server writes a tag argument as "@12"; the record holds the arguments
// masked, the references read off the server are masked here.
std::string with_references(const std::string &arguments, const Secrets &secrets) {
    std::string out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        bool tag = arguments[i] == '@' && i + 1 < arguments.size() &&
                   std::isdigit(static_cast<unsigned char>(arguments[i + 1]));
        if (!tag) {
            out += arguments[i];
            continue;
        }
        std::size_t end = i + 1;
        while (end < arguments.size() && std::isdigit(static_cast<unsigned char>(arguments[end]))) ++end;
        tag_t object = static_cast<tag_t>(std::stoul(arguments.substr(i + 1, end - i - 1)));
        std::string reference = object == NULLTAG ? "NULLTAG" : tcs::reference_of(object);
        out += reference.empty() ? "#" + std::to_string(object) : secrets.mask_gbk(reference);
        i = end - 1;
    }
    return out;
}

}  // namespace

void write_trace(std::ostream &out, const RunRecord &record, const Secrets &secrets) {
    for (const PartRecord &part : record.parts()) {
        if (part.number == 0)
            out << "--- start-up\n";
        else
            out << "--- step " << part.number << ": " << part.kind << " " << part.summary << "\n";
        for (const tcs::Event &e : part.server_events) {
            if (e.kind != tcs::Event::Kind::call && e.kind != tcs::Event::Kind::print) continue;
            out << gbk_to_utf8(e.function + "(" + with_references(e.text, secrets) + ")");
            if (e.code) out << " -> injected " << e.code;
            out << "\n";
        }
    }
}

}  // namespace tcsim
