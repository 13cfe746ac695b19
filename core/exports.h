// Marks the functions that the server calls by name in a deliverable.
#ifndef CORE_EXPORTS_H
#define CORE_EXPORTS_H

#if defined(_WIN32)
#define DELIVERABLE_EXPORT extern "C" __declspec(dllexport)
#else
#define DELIVERABLE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#endif
