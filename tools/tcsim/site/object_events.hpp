// What the site holds for the libraries that hook object events: methods
// its types lack (methods.cpp), saved queries (queries.cpp) and
// classification (classification.cpp). Each is read from the scenario and
// built into the server; texts bound for the server are already GBK.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tcsim {

class Node;
struct Names;

// A method the site's type lacks: a type message, or a property's message.
struct MissingMethodSpec {
    std::string type, property, message;
};

// A saved query with one entry, matched against one property of the
// objects of a type.
struct QuerySpec {
    std::string name, entry, property, type;
};

struct ClassSpec {
    std::string id, name;
};

struct ClassifiedSpec {
    std::string object;  // reference
    std::string class_id;
    std::vector<std::pair<std::string, std::string>> attributes;  // name, value, in the class's order
};

struct ClassificationSpec {
    std::vector<ClassSpec> classes;
    std::vector<ClassifiedSpec> objects;
};

std::vector<MissingMethodSpec> read_missing_methods(const Node &node, const Names &names);
void build_missing_methods(const std::vector<MissingMethodSpec> &methods);

std::vector<QuerySpec> read_queries(const Node &node, const Names &names);
void build_queries(const std::vector<QuerySpec> &queries);

// Needs the objects of the site read before.
ClassificationSpec read_classification(const Node &node, const Names &names);
void build_classification(const ClassificationSpec &classification);

}  // namespace tcsim
