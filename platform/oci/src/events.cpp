// The host's listener and the events made from a session's calls.
#include "ocisub.hpp"

namespace ocisub {

// Created on first use, so it can be set during static initialization. An empty function means
// nobody listens.
static std::function<void(const Event &)> &listener() {
    static std::function<void(const Event &)> instance;
    return instance;
}

void set_event_listener(std::function<void(const Event &)> l) {
    listener() = std::move(l);
}

bool listening() {
    return static_cast<bool>(listener());
}

void emit(const Event &event) {
    if (listener()) listener()(event);
}

// Either pointer may be null; its fields then stay at their defaults. An error record with code 0
// adds no text.
Event session_event(Event::Kind kind, const OCISvcCtx *svc, const OCIError *err) {
    Event e;
    e.kind = kind;
    if (svc) {
        e.database = svc->database;
        e.user = svc->user;
    }
    if (err && err->code != 0) e.error = err->text;
    return e;
}

}  // namespace ocisub
