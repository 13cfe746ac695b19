// class_code_map.h: the ERP's class codes for PLM codes, from the site
// preference "Cust_ERP_PLM_Class_Code_Mapping" (one "PLM@ERP" pair a value).
// Both deployments that transfer to ERP carry it.
#ifndef CLASS_CODE_MAP_H
#define CLASS_CODE_MAP_H

#include <map>
#include <string>

// PLM code to ERP code, in byte order of the PLM codes.
typedef std::map<std::string, std::string> class_code_map;

// Adds the preference's pairs to the map, each echoed on the console; a
// PLM code keeps its first ERP code. Values that are not one pair are passed
// over without a word.
void load_class_code_map(class_code_map &map);

// The class code of an item: the ERP code of the first 7 characters of its
// id, else of the first 4, else the id itself.
std::string lookup_class_code(const class_code_map &map, const std::string &item_id);

#endif
