// Fuzzes tcsim's scenario reader (tcsim::parse_scenario) on any bytes.
// Property: the reader either accepts a scenario or refuses it with a
// ScenarioError that says why; nothing else may escape it. The scenario is
// named inside the harness's scratch folder, where its file references lead.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_scratch.hpp"
#include "scenario.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static FuzzScratch scratch("fuzz_scenario");
    static const std::string path = scratch.file("scenario.json");
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        tcsim::parse_scenario(path, text);
    } catch (const tcsim::ScenarioError &refusal) {
        if (std::strlen(refusal.what()) == 0) std::abort();
    }
    return 0;
}
