#include "windowmain.h"

#ifdef QUILLET_WINDOW_MODULE

#include <cstdio>
#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace {

// Where the module lies: beside the program in the build, in the library folder once
// installed.
std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string text(path, std::size_t(length));
    return text.substr(0, text.rfind('/') + 1);
}

} // namespace

int runWindow(int argc, char *argv[])
{
    const std::string folder = programFolder();
    std::string tried;
    for (const char *place : {"", QUILLET_WINDOW_MODULE_FROM_PROGRAM}) {
        const std::string path = folder + place + QUILLET_WINDOW_MODULE;
        if (::access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "quillet: cannot load the windows: %s\n", ::dlerror());
            return 1;
        }
        const auto windowMain = reinterpret_cast<int (*)(int, char **)>(::dlsym(module, "quilletWindowMain"));
        if (!windowMain) {
            std::fprintf(stderr, "quillet: %s holds no windows\n", path.c_str());
            return 1;
        }
        return windowMain(argc, argv);
    }
    std::fprintf(stderr, "quillet: cannot find the windows (looked for %s)\n", tried.c_str());
    return 1;
}

#else

int runWindow(int argc, char *argv[]) { return quilletWindowMain(argc, argv); }

#endif
