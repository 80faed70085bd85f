#include "PrivateKeyring.h"

#include <QDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

void runInPrivateKeyring(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("WALLET_PRIVATE_KEYRING"))
        return;
    char folder[] = "/tmp/wallet-keyring.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string data = std::string(folder) + "/data";
    const std::string runtime = std::string(folder) + "/runtime";
    mkdir(data.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);

    const pid_t child = fork();
    if (child == 0) {
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("WALLET_PRIVATE_KEYRING", "1", 1);
        // The keyring's login collection is created (and unlocked) with an
        // empty password, so nothing ever prompts.
        const char *script = "eval \"$(echo | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)\"; \"$@\"";
        std::vector<const char *> args{"dbus-run-session", "--", "sh", "-c", script, "sh"};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp(args[0], const_cast<char *const *>(args.data()));
        std::perror("dbus-run-session");
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    QDir(QString::fromLocal8Bit(folder)).removeRecursively();
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}
