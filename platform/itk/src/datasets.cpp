// Datasets and files: datasets reference file objects by name, file objects
// keep their contents in the run's volume folder. Named references change
// like properties: only on a locked dataset, stored by AOM_save.
#include <cstdio>
#include <filesystem>

#include <ae/ae.h>
#include <sa/imanfile.h>
#include <user_exits/user_exits.h>

#include "server.hpp"

namespace fs = std::filesystem;

namespace tcs {

namespace {

std::vector<NamedReferenceView> views_of(const std::vector<NamedReference> &refs) {
    std::vector<NamedReferenceView> out;
    for (auto &r : refs) out.push_back({r.name, r.type, r.referenced});
    return out;
}

// The find test comes first because the type is read through the pointer it returns, which is null
// for an unknown tag.
bool is_file(tag_t tag) {
    return find(tag) && type_is_a(find(tag)->type, "ImanFile");
}

bool is_dataset(tag_t tag) {
    return find(tag) && type_is_a(find(tag)->type, "Dataset");
}

// A missing property, one of another kind and one without items all give an empty string, so
// callers cannot tell these cases apart.
std::string file_text(tag_t file, const char *name) {
    auto v = stored_property(file, name);
    return v && v->kind == Kind::text && !v->items.empty() ? std::get<std::string>(v->items[0]) : std::string();
}

// One counter serves the whole server, so the numbers differ even between different stems. With
// files_named at 2, the stem "site" and the extension "txt" give "site_00000003.txt". The
// extension is passed without its dot; an empty one adds no dot either.
std::string unique_volume_name(const std::string &stem, const std::string &extension) {
    char name[64];
    std::snprintf(name, sizeof name, "%08lu", ++server().files_named);
    return stem + "_" + name + (extension.empty() ? "" : "." + extension);
}

// Copies `source` into the volume under `volume_name`; the new file object
// is locked, as a new object is until its creator saves it.
tag_t new_file_object(const std::string &source, const std::string &volume_name, const std::string &original) {
    std::error_code failed;
    // The result is not looked at here: if the folder could not be made, the copy below fails and
    // reports it.
    fs::create_directories(server().volume_dir, failed);
    fs::path target = fs::path(server().volume_dir) / volume_name;
    // The copy comes before the object is created, so a failed copy returns NULLTAG and leaves no
    // file object without contents.
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, failed)) return NULLTAG;
    tag_t file = create_object("ImanFile", {});
    put_property(file, "file_name", text_value(volume_name));
    put_property(file, "original_file_name", text_value(original));
    find(file)->locked = true;
    return file;
}

// The first edit copies the stored references into a pending list, and later edits work on that
// same list. If a dataset stores two references and one is removed, the pending list holds one
// while named_references still holds two. Call it only once the lock is checked, since it does not
// check it itself.
std::vector<NamedReference> &editable_references(Object &o) {
    DatasetParts &d = dataset_parts(o);
    // Without this test a second edit would start from the stored list again and lose the first.
    if (!d.pending_named_references) d.pending_named_references = d.named_references;
    return *d.pending_named_references;
}

// What a caller of the API sees: the pending list if there is one, else the stored list. The
// result is a reference, so a dataset without parts gets the static empty list, which outlives the
// call.
const std::vector<NamedReference> &current_references(const Object &o) {
    static const std::vector<NamedReference> none;
    if (!o.dataset) return none;
    return o.dataset->pending_named_references ? *o.dataset->pending_named_references : o.dataset->named_references;
}

}  // namespace

void set_volume_dir(const std::string &path) {
    server().volume_dir = path;
}

tag_t create_file(const std::string &source, const std::string &original_name) {
    std::string extension = fs::path(original_name).extension().string();
    // fs::path keeps the dot in the extension, while unique_volume_name adds its own:
    // "plan.v2.pdf" gives ".pdf" and is cut to "pdf".
    if (!extension.empty()) extension.erase(0, 1);
    tag_t file = new_file_object(source, unique_volume_name("site", extension), original_name);
    // new_file_object returns the file locked; unlocking it makes it look like one already saved.
    // After a failed copy there is no object to unlock.
    if (file) find(file)->locked = false;
    return file;
}

// The path is built from the present volume folder on each call, so changing the folder also
// changes the path told for files created earlier.
std::string file_path(tag_t file) {
    return (fs::path(server().volume_dir) / file_text(file, "file_name")).string();
}

std::string original_file_name(tag_t file) {
    return file_text(file, "original_file_name");
}

// Writes straight to the stored list, without a lock or a pending copy, unlike
// AE_add_dataset_named_ref. An unknown dataset is silently ignored.
void add_named_reference(tag_t dataset, const std::string &name, int type, tag_t file) {
    if (Object *o = find(dataset)) dataset_parts(*o).named_references.push_back({name, type, file});
}

std::vector<NamedReferenceView> named_references(tag_t dataset) {
    Object *o = find(dataset);
    return o && o->dataset ? views_of(o->dataset->named_references) : std::vector<NamedReferenceView>{};
}

// No value means there are no pending edits; an empty list means there are edits and they leave no
// reference at all.
std::optional<std::vector<NamedReferenceView>> unsaved_named_references(tag_t dataset) {
    Object *o = find(dataset);
    if (!o || !o->dataset || !o->dataset->pending_named_references) return std::nullopt;
    return views_of(*o->dataset->pending_named_references);
}

void add_dataset_revision(tag_t dataset, tag_t revision) {
    if (Object *o = find(dataset)) dataset_parts(*o).later_revisions.push_back(revision);
}

}  // namespace tcs

using namespace tcs;

extern "C" {

// The revision added last counts as the latest; a dataset without later revisions is its own
// latest.
int AE_ask_dataset_latest_rev(tag_t dataset, tag_t *latest_revision) {
    *latest_revision = NULLTAG;
    TCS_ENTER("AE_ask_dataset_latest_rev", dataset);
    if (!is_dataset(dataset)) return fail(err::invalid_tag);
    const Object &o = *find(dataset);
    *latest_revision = o.dataset && !o.dataset->later_revisions.empty() ? o.dataset->later_revisions.back() : dataset;
    return ITK_ok;
}

// A name that is not found is still ITK_ok, with NULLTAG and type 0, so the caller has to test the
// tag. Pending edits are already visible here. If several references share the name, the first one
// in the list wins.
int AE_ask_dataset_named_ref(tag_t dataset, const char *reference_name, AE_reference_type_t *reference_type,
                             tag_t *referenced_object) {
    *reference_type = static_cast<AE_reference_type_t>(0);
    *referenced_object = NULLTAG;
    TCS_ENTER("AE_ask_dataset_named_ref", dataset, reference_name);
    if (!is_dataset(dataset)) return fail(err::invalid_tag);
    if (!reference_name) return fail(err::bad_call);
    for (const NamedReference &r : current_references(*find(dataset)))
        if (r.name == reference_name) {
            *reference_type = static_cast<AE_reference_type_t>(r.type);
            *referenced_object = r.referenced;
            break;
        }
    return ITK_ok;
}

// Name and object must both match, and only the first such reference goes; a duplicate needs
// another call. The change stays in the pending list.
int AE_remove_dataset_named_ref_by_tag(tag_t dataset, const char *reference_name, tag_t referenced_object) {
    TCS_ENTER("AE_remove_dataset_named_ref_by_tag", dataset, reference_name, referenced_object);
    if (!is_dataset(dataset)) return fail(err::invalid_tag);
    if (!reference_name) return fail(err::bad_call);
    Object &o = *find(dataset);
    if (!o.locked) return fail(err::not_locked);
    std::vector<NamedReference> &refs = editable_references(o);
    for (auto it = refs.begin(); it != refs.end(); ++it)
        if (it->name == reference_name && it->referenced == referenced_object) {
            // erase invalidates the iterator, so the function returns at once instead of
            // continuing the loop.
            refs.erase(it);
            return ITK_ok;
        }
    return fail(err::not_found, reference_name);
}

// Appends without looking for the same name, so a name may occur more than once. The referenced
// object may be of any type but must exist.
int AE_add_dataset_named_ref(tag_t dataset, const char *reference_name, AE_reference_type_t reference_type,
                             tag_t referenced_object) {
    TCS_ENTER("AE_add_dataset_named_ref", dataset, reference_name, static_cast<int>(reference_type), referenced_object);
    if (!is_dataset(dataset) || !find(referenced_object)) return fail(err::invalid_tag);
    if (!reference_name || !*reference_name) return fail(err::bad_call);
    Object &o = *find(dataset);
    if (!o.locked) return fail(err::not_locked);
    editable_references(o).push_back({reference_name, reference_type, referenced_object});
    return ITK_ok;
}

int IMF_ask_file_pathname(tag_t file, int machine_type, char pathname[SS_MAXPATHLEN + 1]) {
    pathname[0] = '\0';
    TCS_ENTER("IMF_ask_file_pathname", file, machine_type);
    if (!is_file(file)) return fail(err::invalid_tag);
    // copy_name writes at most SS_MAXPATHLEN bytes and then the terminator, which is why the
    // buffer has one byte more. A longer path is cut without an error.
    copy_name(pathname, SS_MAXPATHLEN, file_path(file));
    return ITK_ok;
}

int IMF_ask_original_file_name(tag_t file, char original_name[IMF_filename_size_c + 1]) {
    original_name[0] = '\0';
    TCS_ENTER("IMF_ask_original_file_name", file);
    if (!is_file(file)) return fail(err::invalid_tag);
    copy_name(original_name, IMF_filename_size_c, original_file_name(file));
    return ITK_ok;
}

int IMF_set_original_file_name(tag_t file, const char *original_name) {
    TCS_ENTER("IMF_set_original_file_name", file, original_name);
    if (!is_file(file)) return fail(err::invalid_tag);
    if (!original_name) return fail(err::bad_call);
    Object &o = *find(file);
    if (!o.locked) return fail(err::not_locked);
    // The new name is put beside the stored value as a pending one, replacing a pending name from
    // an earlier call.
    o.properties["original_file_name"].pending = std::make_unique<Value>(text_value(original_name));
    return ITK_ok;
}

// An existing target is never overwritten but refused with bad_call. Any failure of the copy
// itself, such as a missing target folder, is told as not_found with the target path.
int IMF_export_file(tag_t file, const char *path) {
    TCS_ENTER("IMF_export_file", file, path);
    if (!is_file(file)) return fail(err::invalid_tag);
    if (!path || !*path) return fail(err::bad_call);
    std::error_code failed;
    if (fs::exists(path, failed)) return fail(err::bad_call);
    if (!fs::copy_file(file_path(file), path, failed)) return fail(err::not_found, path);
    return ITK_ok;
}

// The file goes into the volume under new_file_name exactly as given; USER_new_file_name makes
// numbered names for this. The original name is the last part of the path, so "/tmp/in/plan.txt"
// gives "plan.txt". file_type is only checked: text and binary files are copied alike.
int IMF_import_file(const char *path, const char *new_file_name, int file_type, tag_t *new_file,
                    IMF_file_t *file_descriptor) {
    *new_file = NULLTAG;
    *file_descriptor = nullptr;
    TCS_ENTER("IMF_import_file", path, new_file_name, file_type);
    if (!path || !new_file_name || !*new_file_name || (file_type != SS_TEXT && file_type != SS_BINARY))
        return fail(err::bad_call);
    std::error_code failed;
    if (!fs::is_regular_file(path, failed)) return fail(err::not_found, path);
    tag_t file = new_file_object(path, new_file_name, fs::path(path).filename().string());
    if (!file) return fail(err::not_found, path);
    emit_object_event(Event::Kind::lock_taken, file);
    // The caller gets a raw pointer to the descriptor. The server owns each one through a
    // unique_ptr, so the pointer stays valid when the vector grows and moves its elements.
    server().file_descriptors.push_back(std::make_unique<IMF_file_s>(IMF_file_s{file, true}));
    *new_file = file;
    *file_descriptor = server().file_descriptors.back().get();
    return ITK_ok;
}

// Closing only clears the open flag and keeps the record, so a second close of the same descriptor
// is answered with bad_call.
int IMF_close_file(IMF_file_t file_descriptor) {
    // The arguments are composed before the null check below, so a null descriptor is entered as
    // NULLTAG here.
    TCS_ENTER("IMF_close_file", file_descriptor ? file_descriptor->file : NULLTAG);
    if (!file_descriptor || !file_descriptor->open) return fail(err::bad_call);
    file_descriptor->open = false;
    return ITK_ok;
}

// Each call that reaches unique_volume_name uses up a number, whether or not a file is imported
// under it. A null extension means none, and revision_number does not influence the name.
int USER_new_file_name(char new_file_name[IMF_filename_size_c + 1], const char *reference_name, const char *extension,
                       int revision_number) {
    new_file_name[0] = '\0';
    TCS_ENTER("USER_new_file_name", reference_name, extension, revision_number);
    if (!reference_name || !*reference_name) return fail(err::bad_call);
    copy_name(new_file_name, IMF_filename_size_c, unique_volume_name(reference_name, extension ? extension : ""));
    return ITK_ok;
}

}  // extern "C"
