// The class-code map. Blanks belong to the codes: a value is split at "@"
// and nothing else, so a PLM code written with a leading blank never
// matches an item id, as on the site it was configured for.
#include "class_code_map.h"

#include <cstdio>
#include <vector>

#include "preferences.h"
#include "text_split.h"

static const char CLASS_CODE_PREFERENCE[] = "Cust_ERP_PLM_Class_Code_Mapping";

void load_class_code_map(class_code_map &map) {
    std::vector<std::string> values;
    read_site_preference(CLASS_CODE_PREFERENCE, values);
    for (const std::string &value : values) {
        std::vector<std::string> codes = split_text(value, '@');
        if (codes.size() != 2) continue;
        map.emplace(codes[0], codes[1]);
        std::printf("CLASS_CODE PLM = %s , ERP = %s \n", codes[0].c_str(), codes[1].c_str());
    }
}

// The longer prefix is tried first, so a site can map a whole group by its
// first four characters and single out parts of it by seven.
std::string lookup_class_code(const class_code_map &map, const std::string &item_id) {
    for (std::size_t characters : {7, 4}) {
        auto found = map.find(gbk_prefix(item_id, characters));
        if (found == map.end()) continue;
        std::printf("\n====找到分群码%s\n", found->second.c_str());
        return found->second;
    }
    return item_id;
}
