/*
 * Loads the model library at run time and fills a table of function pointers, one symbol lookup
 * per field, through which the importer makes its calls. The table, the opened flag and the
 * failure text are function statics, so the first call does the work and later calls repeat its
 * result, success or failure alike. On failure the caller gets null and its own copy of the text.
 */
#include "import/assimp_library.h"

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#define TRACE_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRACE_LEAK_CHECKS 1
#endif
#endif

#ifdef TRACE_LEAK_CHECKS
// The library leaves a little behind on some of its refusals of a broken
// model; the leak checks of the sanitizer builds are for our own memory.
extern "C" const char *__lsan_default_suppressions() { return "leak:libassimp.so\n"; }
#endif

namespace {

// The pointer type is deduced from the field passed in, so the cast takes its signature from the
// library's own header.
template <typename Function>
bool find(void *handle, const char *name, Function *function, std::string *problem) {
    *function = reinterpret_cast<Function>(dlsym(handle, name));
    if (*function == nullptr) *problem = std::string(TRACE_ASSIMP_NAME " has no ") + name;
    return *function != nullptr;
}

}  // namespace

const Assimp_Library *Open_Assimp_Library(std::string *problem) {
    static Assimp_Library library;
    static bool opened = false;
    static std::string failure;
    if (!opened) {
        // Set before the attempt, so a failed open is not tried again: later calls find the reason
        // still in failure.
        opened = true;
        void *handle = dlopen(TRACE_ASSIMP_NAME, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char *why = dlerror();
            failure =
                std::string("cannot open the Open Asset Import Library (" TRACE_ASSIMP_NAME "): ") +
                (why != nullptr ? why : "not found");
        } else {
            // The chain stops at the first missing symbol, so failure names that one and the
            // fields after it stay null.
            bool all =
                find(handle, "aiImportFileExWithProperties", &library.Import_File, &failure) &&
                find(handle, "aiImportFileFromMemoryWithProperties", &library.Import_Memory,
                     &failure) &&
                find(handle, "aiReleaseImport", &library.Release_Import, &failure) &&
                find(handle, "aiGetErrorString", &library.Error_String, &failure) &&
                find(handle, "aiCreatePropertyStore", &library.Create_Properties, &failure) &&
                find(handle, "aiReleasePropertyStore", &library.Release_Properties, &failure) &&
                find(handle, "aiSetImportPropertyInteger", &library.Set_Integer, &failure) &&
                find(handle, "aiGetMaterialColor", &library.Material_Colour, &failure) &&
                find(handle, "aiGetMaterialString", &library.Material_String, &failure);
            if (!all) failure = "cannot use the Open Asset Import Library: " + failure;
        }
    }
    if (!failure.empty()) {
        *problem = failure;
        return nullptr;
    }
    return &library;
}
