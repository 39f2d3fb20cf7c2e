/* Loads the shared library, calls it, unloads it, and checks that it is
 * gone from the process: a library that dlclose cannot unload (unique
 * symbols, a destructor left registered) keeps its code and data mapped.
 *   unload LIBRARY */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    void* lib;
    const char* (*version)(void);
    if (argc != 2) {
        fprintf(stderr, "usage: unload LIBRARY\n");
        return 2;
    }
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    *(void**)&version = dlsym(lib, "mw_version");
    if (version == NULL || strlen(version()) == 0) {
        fprintf(stderr, "no mw_version in %s\n", argv[1]);
        return 1;
    }
    if (dlclose(lib) != 0) {
        fprintf(stderr, "dlclose: %s\n", dlerror());
        return 1;
    }
    if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) != NULL) {
        fprintf(stderr, "%s is still loaded after dlclose\n", argv[1]);
        return 1;
    }
    printf("unloaded\n");
    return 0;
}
