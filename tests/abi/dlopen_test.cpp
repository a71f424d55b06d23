// SPDX-License-Identifier: Apache-2.0
// Loads libgnsensors.so with dlopen and resolves every exported name, as the engine does.
#include <dlfcn.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> ListedNames()
{
    std::vector<std::string> names;
    std::stringstream files(GNS_SYMBOL_LISTS);
    std::string path;
    while (std::getline(files, path, ':')) {
        if (path.empty()) {
            continue;
        }
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] != '#') {
                names.push_back(line);
            }
        }
    }
    return names;
}

class DlopenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle_ = dlopen(GNS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    void *handle_ = nullptr;
};

TEST_F(DlopenTest, EveryListedNameResolves)
{
    for (const std::string &name : ListedNames()) {
        EXPECT_NE(dlsym(handle_, name.c_str()), nullptr) << name;
    }
}

TEST_F(DlopenTest, InternalNamesStayHidden)
{
    // The OS layer, the host platform substitutes and the bounds-checked functions never leave the library.
    for (const char *name : {"OSAL_CreateMutex", "OSAL_LockMutex", "OSAL_UnlockMutex", "OSAL_Usleep", "OsalLogProc",
                             "HiLogPrintDict", "memcpy_s", "memset_s", "memmove_s", "vsnprintf_s"}) {
        dlerror();
        void *sym = dlsym(handle_, name);
        if (sym == nullptr) {
            continue;
        }
        // A symbol of the same name from another object (a system libboundscheck) is not ours.
        Dl_info info{};
        ASSERT_NE(dladdr(sym, &info), 0) << name;
        EXPECT_EQ(std::string(info.dli_fname).find("libgnsensors"), std::string::npos) << name;
    }
}

}  // namespace
