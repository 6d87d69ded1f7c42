// Stands in for /usr/bin/osascript on Linux: takes the same `-e 'do shell script "..." with
// administrator privileges'` and runs the command as root. Unless already root, it has pkexec
// start this same program as root, so that polkit's prompt can name Mirask (the installed
// action matches this program's path). Exit codes follow osascript: 0 done, 1 failed or
// cancelled (with "-128" for a cancelled prompt), and 2 for a call it refuses. Messages never
// repeat the command: it can hold private paths.

#include "admin_script.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char *shell = "/bin/sh";
constexpr const char *pkexec = "/usr/bin/pkexec";

// pkexec's own answers when the prompt was dismissed or the user could not be authorised.
// This program's own codes are 0 to 2, so these cannot come from the command.
constexpr int pkexecNotAuthorised = 126;
constexpr int pkexecNoAuthentication = 127;

void say(const std::string &message)
{
    std::fprintf(stderr, "admin-runner: %s\n", message.c_str());
}

// Starts args[0] with `args` on the inherited descriptors and returns the wait status, or
// -1 after saying why it could not be started. Nothing is captured: the command may leave a
// daemon behind that keeps our descriptors, so only the direct child is waited for.
int run(const std::vector<const char *> &args)
{
    const char *program = args.front();
    // A close-on-exec pipe carries the errno of a failed exec back; a successful exec closes
    // it, so the command never sees it.
    int report[2];
    if (pipe(report) != 0 || fcntl(report[0], F_SETFD, FD_CLOEXEC) != 0
        || fcntl(report[1], F_SETFD, FD_CLOEXEC) != 0) {
        const int error = errno;
        say(std::string("could not prepare to start ") + program + ": " + std::strerror(error));
        return -1;
    }

    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        say(std::string("could not start ") + program + ": " + std::strerror(error));
        return -1;
    }
    if (pid == 0) {
        close(report[0]);
        // execv leaves its arguments alone; the cast only meets its old signature.
        execv(program, const_cast<char *const *>(args.data()));
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }

    close(report[1]);
    int execError = 0;
    ssize_t got;
    do {
        got = read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        const int error = errno;
        if (error != EINTR) {
            say(std::string("could not wait for ") + program + ": " + std::strerror(error));
            return -1;
        }
    }
    if (got == static_cast<ssize_t>(sizeof execError)) {
        say(std::string("could not start ") + program + ": " + std::strerror(execError));
        return -1;
    }
    return status;
}

// This program's resolved path, which pkexec and the installed polkit action compare as
// text; empty when the system cannot tell.
std::string ownPath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return std::string(path, std::size_t(length));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 || std::strcmp(argv[1], "-e") != 0) {
        say("usage: mirask-admin-runner -e "
            "'do shell script \"COMMAND\" with administrator privileges'");
        return 2;
    }

    std::string why;
    const std::optional<std::string> command = AdminScript::shellCommandOf(argv[2], &why);
    if (!command) {
        say("refused the script: " + why);
        return 2;
    }

    // Not root yet: pkexec asks for an administrator through polkit, then runs this program
    // again as root with the same script, which it checks once more.
    const bool asRoot = geteuid() == 0;
    const std::string self = asRoot ? std::string() : ownPath();
    if (!asRoot && self.empty()) {
        say("could not find this program's own path");
        return 1;
    }
    std::vector<const char *> args;
    if (asRoot)
        args = {shell, "-c", command->c_str(), nullptr};
    else
        args = {pkexec, self.c_str(), "-e", argv[2], nullptr};

    const int status = run(args);
    if (status < 0)
        return 1;

    if (WIFSIGNALED(status)) {
        say("the command was ended by signal " + std::to_string(WTERMSIG(status)));
        return 1;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (code == 0)
        return 0;
    if (!asRoot && code == pkexecNotAuthorised) {
        std::fputs("execution error: User canceled. (-128)\n", stderr);
        return 1;
    }
    if (!asRoot && code == pkexecNoAuthentication) {
        std::fputs("execution error: Could not authenticate as administrator. (-128)\n", stderr);
        return 1;
    }
    // The root run has said why already.
    if (!asRoot)
        return 1;
    say("the command failed with exit status " + std::to_string(code));
    return 1;
}
