// SPDX-License-Identifier: Apache-2.0
#include "tests/support/comma_locale.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gnsensors::test {

namespace {

constexpr const char *kLocaleName = "de_DE.UTF-8";

bool IsDirectory(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Compiles the locale into dir/de_DE.UTF-8 unless it is there: into a directory of this process's own, then
// renamed into place, so that tests running at once never see half a locale.
std::string CompileLocale(const std::string &dir)
{
    const std::string target = dir + "/" + kLocaleName;
    if (IsDirectory(target)) {
        return {};
    }
    (void)mkdir(dir.c_str(), 0755);
    const std::string own = target + ".part" + std::to_string(getpid());
    // -c: localedef warns about a few definitions of the source locale; the compiled locale is complete.
    const std::string command = "localedef -c -i de_DE -f UTF-8 '" + own + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (!IsDirectory(own)) {
        return "localedef could not compile " + std::string(kLocaleName) + " (status " + std::to_string(status) +
               "; Debian's locales package provides it)";
    }
    if (std::rename(own.c_str(), target.c_str()) != 0) {
        (void)std::system(("rm -rf '" + own + "'").c_str());  // another test placed it first
    }
    return IsDirectory(target) ? std::string{} : "the compiled locale could not be placed in " + dir;
}

}  // namespace

CommaDecimalLocale::CommaDecimalLocale()
{
    const char *current = std::setlocale(LC_ALL, nullptr);
    previous_ = current != nullptr ? current : "C";
    if (std::setlocale(LC_ALL, kLocaleName) == nullptr) {
        why_ = CompileLocale(GNS_TEST_LOCALE_DIR);
        if (!why_.empty()) {
            return;
        }
        setenv("LOCPATH", GNS_TEST_LOCALE_DIR, 1);
        if (std::setlocale(LC_ALL, kLocaleName) == nullptr) {
            why_ = std::string("setlocale refused ") + kLocaleName + " compiled in " + GNS_TEST_LOCALE_DIR;
            return;
        }
    }
    const char *point = std::localeconv()->decimal_point;
    if (std::strcmp(point, ",") != 0) {
        why_ = std::string(kLocaleName) + " has the decimal point '" + point + "', not ','";
        (void)std::setlocale(LC_ALL, previous_.c_str());
        return;
    }
    active_ = true;
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    if (active_) {
        (void)std::setlocale(LC_ALL, previous_.c_str());
    }
}

}  // namespace gnsensors::test
