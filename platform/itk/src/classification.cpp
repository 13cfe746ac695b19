// Classification as the site defines it: classes with an id and a name,
// and objects sent to a class with their attribute values.
#include <ics/ics.h>

#include "server.hpp"

namespace tcs {

// The id is the key: defining a known id again only renames that class and returns its existing
// tag, so classifications that hold the tag keep pointing to it. An unknown id gets a new object
// and a new entry.
tag_t define_classification_class(const std::string &class_id, const std::string &name) {
    for (const auto &[tag, known] : server().classes)
        if (known.id == class_id) {
            server().classes[tag].name = name;
            return tag;
        }
    tag_t tag = create_object("ClassificationClass");
    server().classes[tag] = {class_id, name};
    return tag;
}

// Needs an existing object and a class id defined before; otherwise it returns NULLTAG and stores
// no error. Classifying an object again makes a second classification object, and
// classification_of then leads to the newer one.
tag_t classify(tag_t object, const std::string &class_id,
               const std::vector<std::pair<std::string, std::string>> &attributes) {
    tag_t class_tag = NULLTAG;
    for (const auto &[tag, known] : server().classes)
        if (known.id == class_id) class_tag = tag;
    // Tested before create_object, so a refused call leaves no stray object behind.
    if (!class_tag || !find(object)) return NULLTAG;
    tag_t ico = create_object("ClassificationObject");
    server().classifications[ico] = {object, class_tag, attributes};
    server().classification_of[object] = ico;
    return ico;
}

// Looks up with find, because operator[] would add an empty entry for every object merely asked
// about.
tag_t classification_object(tag_t object) {
    auto it = server().classification_of.find(object);
    return it == server().classification_of.end() ? NULLTAG : it->second;
}

}  // namespace tcs

using namespace tcs;

namespace {

const Classification *classification(tag_t ico) {
    auto it = server().classifications.find(ico);
    return it == server().classifications.end() ? nullptr : &it->second;
}

}  // namespace

extern "C" {

// An object that exists but was never classified is no error: the call returns ITK_ok with
// NULLTAG. Only an unknown object gives invalid_tag.
int ICS_ask_classification_object(tag_t object, tag_t *classification_object_tag) {
    *classification_object_tag = NULLTAG;
    TCS_ENTER("ICS_ask_classification_object", object);
    if (!find(object)) return fail(err::invalid_tag);
    *classification_object_tag = classification_object(object);
    return ITK_ok;
}

int ICS_ask_class_of_classification_obj(tag_t classification_object_tag, tag_t *class_tag) {
    *class_tag = NULLTAG;
    TCS_ENTER("ICS_ask_class_of_classification_obj", classification_object_tag);
    const Classification *c = classification(classification_object_tag);
    if (!c) return fail(err::invalid_tag);
    *class_tag = c->class_tag;
    return ITK_ok;
}

int ICS_ask_id_name(tag_t class_tag, char **class_id, char **class_name) {
    *class_id = nullptr;
    *class_name = nullptr;
    TCS_ENTER("ICS_ask_id_name", class_tag);
    auto it = server().classes.find(class_tag);
    if (it == server().classes.end()) return fail(err::invalid_tag);
    *class_id = copy_text(it->second.id);
    *class_name = copy_text(it->second.name);
    return ITK_ok;
}

// names[i] belongs to values[i], in the order given to classify. Each array is one block from
// copy_texts, pointers and texts together, so one MEM_free releases it. Without attributes the
// count is 0, but both arrays are still allocated blocks.
int ICS_ask_attributes_of_classification_obj(tag_t classification_object_tag, int *count, char ***names,
                                             char ***values) {
    *count = 0;
    *names = nullptr;
    *values = nullptr;
    TCS_ENTER("ICS_ask_attributes_of_classification_obj", classification_object_tag);
    const Classification *c = classification(classification_object_tag);
    if (!c) return fail(err::invalid_tag);
    std::vector<std::string> attribute_names, attribute_values;
    for (const auto &[name, value] : c->attributes) {
        attribute_names.push_back(name);
        attribute_values.push_back(value);
    }
    *count = static_cast<int>(c->attributes.size());
    *names = copy_texts(attribute_names);
    *values = copy_texts(attribute_values);
    return ITK_ok;
}

}  // extern "C"
