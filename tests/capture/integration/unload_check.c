/* Loads libfingerio (the path in argv[1]), asks the JSON interface for the device
 * status, prints the reply, unloads the library and ends. The session the library
 * opened on its own must be closed by then: its close message follows the reply. */
#include <dlfcn.h>
#include <stdio.h>

typedef void (*Command)(int, int, char *, int, char *);

int main(int argc, char **argv) {
    char request[] = "{\"devKind\":\"CFG\",\"devBrand\":\"QUORIN\",\"funcName\":\"getDevStatus\"}";
    char reply[1024] = "";
    void *library = argc > 1 ? dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) : NULL;
    Command command;
    if (!library) {
        fprintf(stderr, "unload_check: %s\n", argc > 1 ? dlerror() : "the library's path is missing");
        return 2;
    }
    *(void **)&command = dlsym(library, "doCommand");
    if (!command) return 3;
    command(0, 0, request, sizeof reply, reply);
    printf("reply %s\n", reply);
    fflush(stdout);
    dlclose(library);
    return 0;
}
