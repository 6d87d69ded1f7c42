// Stands in for /usr/bin/osascript on Linux: takes the same `-e 'do shell script "..." with
// administrator privileges'` and runs the command as root, through pkexec unless already root.
// Exit codes follow osascript: 0 done, 1 failed or cancelled (with "-128" for a cancelled
// prompt), and 2 for a call it refuses. Messages never repeat the command: it can hold
// private paths.

#include "admin_script.h"

#include <cerrno>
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

    // Not root yet: pkexec asks for an administrator through polkit, then runs the shell.
    const bool asRoot = geteuid() == 0;
    std::vector<const char *> args;
    if (!asRoot)
        args.push_back(pkexec);
    args.insert(args.end(), {shell, "-c", command->c_str(), nullptr});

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
    // Through pkexec these two are its own refusals; the command's own 126 or 127 (not
    // executable, not found) cannot be told apart from them and read as a cancel too.
    if (!asRoot && code == pkexecNotAuthorised) {
        std::fputs("execution error: User canceled. (-128)\n", stderr);
        return 1;
    }
    if (!asRoot && code == pkexecNoAuthentication) {
        std::fputs("execution error: Could not authenticate as administrator. (-128)\n", stderr);
        return 1;
    }
    say("the command failed with exit status " + std::to_string(code));
    return 1;
}
