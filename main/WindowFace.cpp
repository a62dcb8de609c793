#include "main/WindowFace.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "app/StartUp.h"
#include "base/Say.h"

namespace qrvn::launch {

int RunWindowModule(int argc, char** argv) {
    // Found from the program's own file, never from the environment or the working folder:
    // what is loaded is what was installed beside it.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        Say("cannot find the program's own file to load its window: " + ec.message());
        return app::kExitNotDone;
    }
    const std::filesystem::path module = self.parent_path() / QRVN_WINDOW_MODULE;
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Say(std::string("cannot load the window (") + ::dlerror() +
            "); --tty runs the program in the terminal");
        return app::kExitNotDone;
    }
    auto entry = reinterpret_cast<WindowEntry>(::dlsym(handle, QRVN_WINDOW_ENTRY));
    if (entry == nullptr) {
        Say("cannot load the window: " + module.string() + " has no entry");
        return app::kExitNotDone;
    }
    // The module stays loaded to the end: Qt's own exit handlers run in it.
    return entry(argc, argv);
}

}  // namespace qrvn::launch
