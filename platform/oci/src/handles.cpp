// Environment and handle allocation, and the registry of live handles that
// every call validates against. An environment owns the handles allocated
// from it; releasing it releases them, as the vendor's client does.
#include <unordered_map>

#include <ocisub/handles.hpp>

#include "ocisub.hpp"

namespace ocisub {

// Keyed by address, so a pointer from the caller is looked up without being dereferenced, and a
// stale or foreign one is simply not found.
static std::unordered_map<const void *, Handle *> &registry() {
    static std::unordered_map<const void *, Handle *> live;
    return live;
}

// Counts the lookups look_up_handle refused, for an unknown address as well as for a wrong type.
static std::size_t refused_calls = 0;

// One slot per type, holding the handle look_up_handle found last. A slot must never outlive its
// handle, so unregister_handle empties it.
Handle *recent_handles[OCI_HTYPE_SESSION + 1] = {};

std::size_t live_handle_count() {
    return registry().size();
}
std::size_t refused_handle_calls() {
    return refused_calls;
}

void register_handle(Handle *h) {
    registry()[h] = h;
}

void unregister_handle(Handle *h) {
    if (h->type <= OCI_HTYPE_SESSION && recent_handles[h->type] == h) recent_handles[h->type] = nullptr;
    registry().erase(h);
}

// A live address asked for under another type is refused like an unknown one.
Handle *look_up_handle(const void *p, ub4 type) {
    auto it = registry().find(p);
    if (it == registry().end() || it->second->type != type) {
        ++refused_calls;
        return nullptr;
    }
    if (type <= OCI_HTYPE_SESSION) recent_handles[type] = it->second;
    return it->second;
}

// Unregistering comes first because it still reads the handle's type.
void free_handle(Handle *h) {
    unregister_handle(h);
    delete h;
}

std::vector<Handle *> live_handles_of_type(ub4 type) {
    std::vector<Handle *> found;
    for (auto &entry : registry())
        if (entry.second->type == type) found.push_back(entry.second);
    return found;
}

// Collects before freeing, because free_handle erases from the registry and would invalidate the
// loop's iterator. The environment itself is left to the caller.
void free_children(OCIEnv *env) {
    std::vector<Handle *> children;
    for (auto &entry : registry())
        if (entry.second->env == env && entry.second != env) children.push_back(entry.second);
    for (Handle *h : children) free_handle(h);
}

}  // namespace ocisub

using namespace ocisub;

// Memory callbacks and extra user memory are not offered: the substitute
// allocates with the C++ runtime.
sword OCIEnvCreate(OCIEnv **envp, ub4 mode, void *ctxp, void *(*malocfp)(void *, size_t),
                   void *(*ralocfp)(void *, void *, size_t), void (*mfreefp)(void *, void *), size_t xtramem_sz,
                   void **usrmempp) {
    if (!envp) return OCI_INVALID_HANDLE;
    *envp = nullptr;
    if (malocfp || ralocfp || mfreefp || xtramem_sz != 0) return OCI_ERROR;
    auto env = std::make_unique<OCIEnv>();
    // If the codec does not open, the unique_ptr frees the environment, *envp stays null and
    // nothing has been registered.
    if (!open_codec(&env->codec)) return OCI_ERROR;
    *envp = env.release();
    register_handle(*envp);
    return OCI_SUCCESS;
}

// Any other type gives null, an environment included, which OCIHandleAlloc turns into OCI_ERROR.
static Handle *new_child(OCIEnv *env, ub4 type) {
    switch (type) {
    case OCI_HTYPE_ERROR: return new OCIError(env);
    case OCI_HTYPE_SVCCTX: return new OCISvcCtx(env);
    case OCI_HTYPE_STMT: return new OCIStmt(env);
    case OCI_HTYPE_SERVER: return new OCIServer(env);
    case OCI_HTYPE_SESSION: return new OCISession(env);
    default: return nullptr;
    }
}

sword OCIHandleAlloc(const void *parenth, void **hndlpp, const ub4 type, const size_t xtramem_sz, void **usrmempp) {
    auto *env = static_cast<OCIEnv *>(live_handle(parenth, OCI_HTYPE_ENV));
    if (!env || !hndlpp) return OCI_INVALID_HANDLE;
    *hndlpp = nullptr;
    if (xtramem_sz != 0) return OCI_ERROR;
    Handle *h = new_child(env, type);
    if (!h) return OCI_ERROR;
    // From here on the handle passes validation and is freed with its environment.
    register_handle(h);
    *hndlpp = h;
    return OCI_SUCCESS;
}

// A server released with sessions on it ends them as a detach does.
sword OCIHandleFree(void *hndlp, const ub4 type) {
    Handle *h = live_handle(hndlp, type);
    if (!h) return OCI_INVALID_HANDLE;
    // Children go before their environment, and sessions are detached while their server still
    // exists; free_handle destroys the owner last.
    if (type == OCI_HTYPE_ENV) free_children(static_cast<OCIEnv *>(h));
    if (type == OCI_HTYPE_SERVER) detach_sessions(static_cast<OCIServer *>(h));
    free_handle(h);
    return OCI_SUCCESS;
}
