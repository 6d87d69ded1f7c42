#include "elevation.h"

#include "say.h"
#include "stop_request.h"

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Elevation {

namespace {

constexpr std::size_t keptOutput = 64 * 1024;

// pkexec as the caller's search path finds it (the caller's own choice, run with the
// caller's rights); polkit then checks the real one's action.
std::string findPkexec()
{
    const char *path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = folder + "/pkexec";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

// pkexec refuses some callers' environments (a login shell it does not know) and root needs
// none of ours: it gets a small clean one.
std::vector<std::string> cleanEnvironment()
{
    std::vector<std::string> environment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    for (const char *name : {"LANG", "LC_ALL", "LC_MESSAGES"}) {
        if (const char *value = std::getenv(name))
            environment.push_back(std::string(name) + '=' + value);
    }
    return environment;
}

void readInto(int fd, std::string &kept)
{
    char buffer[4096];
    while (true) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        if (kept.size() < keptOutput)
            kept.append(buffer, std::size_t(got));
    }
}

} // namespace

int run(const std::string &self, const std::string &script)
{
    const std::string pkexec = findPkexec();
    if (pkexec.empty()) {
        say("pkexec is not installed: it asks for the administrator's password");
        return 1;
    }
    // pkexec's own words and the root run's go through this pipe: only we know which to pass on.
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        say("cannot prepare to start pkexec: " + std::string(std::strerror(errno)));
        return 1;
    }
    const std::vector<std::string> environment = cleanEnvironment();
    std::vector<const char *> envp;
    for (const std::string &entry : environment)
        envp.push_back(entry.c_str());
    envp.push_back(nullptr);
    // No text agent of pkexec's own: in a terminal it would read the password from the shell.
    const char *const args[] = {
        pkexec.c_str(), "--disable-internal-agent", self.c_str(), "-e", script.c_str(), nullptr};

    const pid_t child = fork();
    if (child < 0) {
        say("cannot start pkexec: " + std::string(std::strerror(errno)));
        return 1;
    }
    if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        execve(args[0], const_cast<char *const *>(args), const_cast<char *const *>(envp.data()));
        const std::string message =
            "admin-runner: cannot start pkexec: " + std::string(std::strerror(errno)) + "\n";
        (void)!write(STDERR_FILENO, message.data(), message.size());
        _exit(1);
    }
    close(errors[1]);
    fcntl(errors[0], F_SETFL, O_NONBLOCK);

    // Until pkexec (or the root run it became) ends; what it left running may keep the pipe.
    std::string said;
    bool stopSent = false;
    int status = 0;
    while (true) {
        if (StopRequest::asked() && !stopSent) {
            kill(child, SIGTERM); // refused once pkexec has become root: then root sees the stop
            stopSent = true;
        }
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR) {
            say("cannot wait for pkexec: " + std::string(std::strerror(errno)));
            return 1;
        }
        pollfd in = {errors[0], POLLIN, 0};
        if (poll(&in, 1, 100) > 0)
            readInto(errors[0], said);
    }
    readInto(errors[0], said);
    close(errors[0]);

    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const bool askedToStop = stopSent || StopRequest::asked();
    if (code == pkexecDismissed || (code < 0 && askedToStop)) {
        std::fputs("execution error: User canceled. (-128)\n", stderr);
        return 1;
    }
    if (code == pkexecNotAuthorised) {
        if (said.find("No authentication agent") != std::string::npos) {
            say("no polkit authentication agent is running to ask for an administrator's "
                "password");
            return 1;
        }
        if (said.find("Not authorized") != std::string::npos) {
            std::fputs("execution error: Could not authenticate as administrator. (-128)\n",
                       stderr);
            return 1;
        }
    }
    // pkexec's own refusal (a login shell it does not know, say), or the root run's words.
    std::fwrite(said.data(), 1, said.size(), stderr);
    if (code < 0) {
        say("pkexec was ended by signal " + std::to_string(WTERMSIG(status)));
        return 1;
    }
    return code == pkexecNotAuthorised ? 1 : code;
}

} // namespace Elevation
