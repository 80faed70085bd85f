// The one main of a group's test program (TestMain.h): runs the test named by
// the program's name or by its first argument.

#include "TestMain.h"

#include "platform/RenderingSetup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

std::map<std::string, WalletTestMain::Entry> &registered()
{
    static std::map<std::string, WalletTestMain::Entry> tests;
    return tests;
}

std::string &startedAs()
{
    static std::string path;
    return path;
}

// "<tier>_<file>" of ".../tests/<tier>/<file>.cpp".
std::string testName(const char *sourceFile)
{
    const std::filesystem::path source(sourceFile);
    return source.parent_path().filename().string() + '_' + source.stem().string();
}

int run(WalletTestMain::Entry entry, int argc, char **argv)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argv[0], error);
    startedAs() = error ? std::string(argv[0]) : path.string();
    return entry(argc, argv);
}

} // namespace

bool WalletTestMain::add(const char *sourceFile, Entry entry)
{
    const std::string name = testName(sourceFile);
    if (!registered().emplace(name, entry).second) {
        std::fprintf(stderr, "two tests named %s in one program\n", name.c_str());
        std::abort();
    }
    return true;
}

QString WalletTestMain::program()
{
    return QString::fromStdString(startedAs());
}

void WalletTestMain::setUpRendering()
{
    RenderingSetup::apply();
}

int main(int argc, char **argv)
{
    const auto &tests = registered();
    const std::filesystem::path self(argc > 0 ? argv[0] : "");

    // Started through a test's link: tests/<tier>_<file> [QtTest arguments].
    if (const auto found = tests.find(self.filename().string()); found != tests.end())
        return run(found->second, argc, argv);

    // The group's program with the test's name first: the test runs as if
    // started through its link, with the arguments after the name.
    if (argc > 1) {
        if (const auto found = tests.find(argv[1]); found != tests.end()) {
            std::string link = (self.parent_path() / argv[1]).string();
            argv[1] = link.data();
            return run(found->second, argc - 1, argv + 1);
        }
    }

    // A program of one test (asan_tst_recordfuzz) runs it under any name.
    if (tests.size() == 1)
        return run(tests.begin()->second, argc, argv);

    std::fprintf(stderr, "Usage: %s <test> [QtTest arguments], or one of its tests' links. Tests:\n",
                 self.filename().c_str());
    for (const auto &[name, entry] : tests)
        std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
}
