// The "datasets" key of a site, and the datasets' part of the final state.
#include "site/datasets.hpp"

#include <cctype>
#include <filesystem>
#include <set>

#include <tcserver/host.hpp>

namespace fs = std::filesystem;

namespace tcsim {

namespace {

// The numbers the server takes for a reference's type: read_file_spec turns the site's words into
// them, and file_state turns them back.
const int AE_ASSOCIATION_CODE = 1;
const int AE_PART_OF_CODE = 2;

// Without a "reference_type" the spec keeps its own default; a word other than the two known ones
// fails.
DatasetFileSpec read_file_spec(const Node &node, const InputFiles &inputs) {
    node.only_keys({"reference", "path", "original_name", "reference_type"});
    DatasetFileSpec f;
    f.reference = node.at("reference").gbk();
    f.path = inputs.resolve(node.at("path"));
    fs::path resolved = f.path;
    f.original_name = node.has("original_name") ? node.at("original_name").gbk() : "";
    // Also reached when "original_name" is given but empty. The name then comes from the resolved
    // path: "in/spec.docx" gives "spec.docx", converted to GBK like a given one.
    if (f.original_name.empty()) utf8_to_gbk(resolved.filename().string(), f.original_name);
    if (node.has("reference_type")) {
        Node type = node.at("reference_type");
        std::string t = type.text();
        if (t == "AE_PART_OF")
            f.reference_type = AE_PART_OF_CODE;
        else if (t == "AE_ASSOCIATION")
            f.reference_type = AE_ASSOCIATION_CODE;
        else
            type.fail(type.where() + " must be AE_PART_OF or AE_ASSOCIATION");
    }
    return f;
}

std::string file_name_utf8(tag_t file) {
    return gbk_to_utf8(tcs::original_file_name(file));
}

// One component of a path under DIR: whatever a reference or a file name
// holds, the copy stays inside its folder.
std::string path_component(std::string name) {
    // Expects UTF-8, where a byte equal to a slash or backslash is that character; in GBK a
    // backslash byte can be the second half of a character. The cast matters where char is signed:
    // bytes from 0x80 up would count as below 0x20 and be replaced.
    for (char &c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // An empty name or "." would mean the folder itself and ".." the one above it; ".." becomes
    // "_..".
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

// Names made unique within one folder. Two ids or file names may map to one
// component ("X1/A-t" and "X1_A-t"), or differ only in letter case, which a
// site's file system does not tell apart; a later one gets "~2", "~3", ...
class FolderNames {
public:
    // The insert both tests a name and reserves it. After "A.txt", the component "a.txt" gets
    // "a~2.txt" and another "a.txt" gets "a~3.txt": each try starts from the component again, so
    // suffixes never pile up.
    std::string claim(const std::string &component) {
        std::string name = component;
        for (int n = 2; !taken_.insert(folded(name)).second; ++n) name = with_suffix(component, n);
        return name;
    }

private:
    // Used only for comparing; the returned name keeps its case. tolower needs the cast, as a
    // negative char is outside the range it accepts.
    static std::string folded(std::string name) {
        for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    // Before the extension, so that the copy still opens with its program.
    static std::string with_suffix(const std::string &name, int n) {
        // Only the last dot counts, so "a.tar.gz" becomes "a.tar~2.gz". A leading dot starts no
        // extension: ".profile" becomes ".profile~2".
        std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) dot = name.size();
        return name.substr(0, dot) + "~" + std::to_string(n) + name.substr(dot);
    }
    // Holds the folded names, suffixed ones included.
    std::set<std::string> taken_;
};

// "volume_file" names the file in the run's volume, and "path" the copy made for reading, both
// relative to `out_dir`. `names` must be the one object for all files of `folder`, or two files of
// the same name would share a copy.
Json::Value file_state(const tcs::NamedReferenceView &ref, const fs::path &folder, FolderNames &names,
                       const std::string &out_dir, bool lay_out) {
    Json::Value f;
    f["reference"] = gbk_to_utf8(ref.name);
    f["reference_type"] = ref.type == AE_PART_OF_CODE ? "AE_PART_OF" : "AE_ASSOCIATION";
    f["original_name"] = file_name_utf8(ref.file);
    // With an error_code the filesystem calls do not throw, so one file's failure does not end the
    // writing of the state.
    std::error_code failed;
    f["volume_file"] = fs::relative(tcs::file_path(ref.file), out_dir, failed).generic_string();
    if (!lay_out) return f;
    fs::create_directories(folder, failed);
    fs::path copy = folder / fs::u8path(names.claim(path_component(file_name_utf8(ref.file))));
    // Overwrites, so that a copy left in the same output directory by an earlier run is replaced.
    fs::copy_file(tcs::file_path(ref.file), copy, fs::copy_options::overwrite_existing, failed);
    f["path"] = fs::relative(copy, out_dir, failed).generic_u8string();
    return f;
}

// A built-in type below Dataset, or a site type whose parents lead there.
bool is_dataset_type(const std::string &name, const Site &site) {
    // Follows the site's own types upwards until a name is not among them, then asks the server: a
    // type whose parent is "MSWord" passes because MSWord is a Dataset there. A type that names
    // itself as its parent ends the climb with false.
    for (const TypeSpec &t : site.types)
        if (t.name == name) return t.parent != name && is_dataset_type(t.parent, site);
    // An unknown name gives a null tag, and so false.
    tag_t builtin = tcs::find_type(name);
    return builtin && tcs::type_is_a(builtin, "Dataset");
}

}  // namespace

// Checks each dataset against the names known so far and adds its own id only at the end.
// "attached_to" may therefore name an earlier dataset, but neither the dataset itself nor a later
// one.
void read_datasets(const Node &node, const InputFiles &inputs, Names &names, Site &site) {
    for (const Node &item : node.items()) {
        item.only_keys({"id", "type", "name", "attached_to", "relation", "files"});
        DatasetSpec d;
        Node id = item.at("id");
        std::string id_utf8 = id.nonempty_text();
        if (names.objects.count(id_utf8)) id.fail("\"" + id_utf8 + "\" already names an object of the site");
        d.id = id.gbk();
        Node type = item.at("type");
        d.type = type.nonempty_text();
        if (!is_dataset_type(d.type, site))
            type.fail("\"" + d.type +
                      "\" is not a dataset type (built in are MSWord, MSWordX, MSExcel, MSExcelX, PDF, "
                      "Text; declare a site's own under \"types\" with the parent \"Dataset\")");
        d.name = item.has("name") ? item.at("name").gbk() : d.id;
        Node attached = item.at("attached_to");
        std::string owner = attached.nonempty_text();
        if (!names.objects.count(owner)) attached.fail("\"" + owner + "\" names no object of the site");
        d.attached_to = attached.gbk();
        // Without the key the relation stays at the spec's default. A given one must be a type
        // that the server knows already when the site is read.
        if (item.has("relation")) {
            Node relation = item.at("relation");
            d.relation = relation.nonempty_text();
            tag_t relation_tag = tcs::find_type(d.relation);
            if (!relation_tag || !tcs::type_is_a(relation_tag, "ImanRelation"))
                relation.fail("\"" + d.relation + "\" is not a relation type");
        }
        if (item.has("files"))
            for (const Node &f : item.at("files").items()) d.files.push_back(read_file_spec(f, inputs));
        names.objects.insert(id_utf8);
        site.datasets.push_back(d);
    }
}

// Runs once the other objects exist, as each dataset is hung under its owner by reference. The
// file order suffices for a dataset attached to another, since reading only accepts an earlier
// one.
void build_datasets(const Site &site) {
    for (const DatasetSpec &d : site.datasets) {
        tag_t dataset = tcs::create_object(d.type, d.id);
        tcs::put_property(dataset, "object_name", tcs::text_value(d.name));
        tcs::add_relation(tcs::find_object(d.attached_to), d.relation, dataset);
        for (const DatasetFileSpec &f : d.files)
            tcs::add_named_reference(dataset, f.reference, f.reference_type, tcs::create_file(f.path, f.original_name));
    }
}

// Reads the server, not the site, so datasets created during the run show as well.
Json::Value datasets_state(const std::string &out_dir, bool lay_out_files) {
    Json::Value datasets(Json::arrayValue);
    // Shared by all datasets, while each dataset gets a FolderNames of its own for its files:
    // equal file names clash only within one folder.
    FolderNames folders;
    for (tag_t object : tcs::all_objects()) {
        tag_t type = tcs::find_type(tcs::type_name_of(object));
        // A dataset without a reference has no id to show or to name its folder by, and is left
        // out.
        if (!type || !tcs::type_is_a(type, "Dataset") || tcs::reference_of(object).empty()) continue;
        std::string id = gbk_to_utf8(tcs::reference_of(object));
        Json::Value d;
        d["id"] = id;
        d["type"] = gbk_to_utf8(tcs::type_name_of(object));
        fs::path folder = fs::path(out_dir) / "datasets" / fs::u8path(folders.claim(path_component(id)));
        d["files"] = Json::Value(Json::arrayValue);
        FolderNames files;
        for (const tcs::NamedReferenceView &ref : tcs::named_references(object))
            d["files"].append(file_state(ref, folder, files, out_dir, lay_out_files));
        // Tests whether there is an unsaved set at all, not whether it holds anything: an empty
        // one still shows as an empty list.
        if (auto unsaved = tcs::unsaved_named_references(object)) {
            d["unsaved_files"] = Json::Value(Json::arrayValue);
            for (const tcs::NamedReferenceView &ref : *unsaved) {
                Json::Value f;
                f["reference"] = gbk_to_utf8(ref.name);
                f["original_name"] = file_name_utf8(ref.file);
                d["unsaved_files"].append(f);
            }
        }
        if (tcs::is_locked(object)) d["locked"] = true;
        datasets.append(d);
    }
    return datasets;
}

}  // namespace tcsim
