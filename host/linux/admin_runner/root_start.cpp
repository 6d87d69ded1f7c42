#include "root_start.h"

#include "core/profile_guard.h"
#include "say.h"
#include "stop_request.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace RootStart {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t profileLimit = 1 << 20;
// The app reaches the management interface within its 45 s connect limit or gives up and
// asks for the stop; an OpenVPN nobody took charge of by then waits in its hold for nobody.
constexpr auto unmanagedLimit = 60s;
constexpr auto termToKill = 5s;
// Once OpenVPN has ended the app reads the end of its log, then says "done".
constexpr auto logReadLimit = 30s;
constexpr auto watchStep = 100ms;

const char *const cleanEnvironment[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", nullptr};

std::string errorText(int error)
{
    return std::strerror(error);
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A file of the caller's folder, read without following a link: a regular file of the
// caller's own with no other name, no larger than `limit`.
std::optional<std::string> readCallersFile(int folder, const char *name, uid_t owner,
                                           std::size_t limit, std::string *why)
{
    const Descriptor file(
        openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info = {};
    if (!file.valid() && errno == ELOOP) {
        *why = std::string(name) + " is not a plain file of the caller";
        return std::nullopt;
    }
    if (!file.valid() || fstat(file.get(), &info) != 0) {
        *why = std::string("cannot open ") + name + ": " + errorText(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != owner || info.st_nlink != 1
        || std::size_t(info.st_size) > limit) {
        *why = std::string(name) + " is not a plain file of the caller";
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t got = read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *why = std::string("cannot read ") + name + ": " + errorText(errno);
            return std::nullopt;
        }
        if (got == 0)
            return content;
        content.append(buffer, std::size_t(got));
        if (content.size() > limit) {
            *why = std::string(name) + " is too large";
            return std::nullopt;
        }
    }
}

// A new file in root's folder (never an existing name or a link), owned by `owner`.
bool writeNewFile(int folder, const char *name, const std::string &content, uid_t owner)
{
    const Descriptor file(
        openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid())
        return false;
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = write(file.get(), content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return owner == 0 || fchown(file.get(), owner, gid_t(-1)) == 0;
}

// Whether a file and every folder above it belong to root and nobody else may change them.
bool onlyRootCanChange(const std::string &path)
{
    std::string at = path;
    while (!at.empty()) {
        struct stat info = {};
        if (lstat(at.c_str(), &info) != 0 || info.st_uid != 0
            || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return false;
        if (at == "/")
            return true;
        const std::size_t slash = at.rfind('/');
        at = slash == 0 ? "/" : at.substr(0, slash);
    }
    return false;
}

// The program's real path when only root can change it and what leads to it.
std::optional<std::string> trustedProgram(const std::string &program)
{
    char resolved[PATH_MAX];
    if (!realpath(program.c_str(), resolved) || !onlyRootCanChange(resolved))
        return std::nullopt;
    struct stat info = {};
    if (stat(resolved, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::string(resolved);
}

// Where root's folder is made: the system temporary folder, whose sticky bit keeps others
// from renaming what root makes there. A root caller may choose another (it is root already).
std::string folderBase(uid_t caller)
{
    if (caller == 0) {
        if (const char *tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/')
            return tmp;
    }
    return "/tmp";
}

void removeFolder(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR *entries = fdopendir(fd)) {
            while (const dirent *entry = readdir(entries)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    unlinkat(fd, name.c_str(), 0);
            }
            closedir(entries); // closes fd too
        } else {
            close(fd);
        }
    }
    rmdir(path.c_str());
}

// What the app last wrote into the control file: "managed" once it holds the management
// connection, "stop" to have OpenVPN ended.
std::string controlWords(int folder)
{
    const Descriptor file(
        openat(folder, "control", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    char buffer[256];
    const ssize_t got = file.valid() ? read(file.get(), buffer, sizeof buffer) : -1;
    return got > 0 ? std::string(buffer, std::size_t(got)) : std::string();
}

// OpenVPN's own process id, once it is written and names a child of ours.
pid_t daemonOf(int folder)
{
    const Descriptor file(openat(folder, "openvpn.pid", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char buffer[32] = {};
    if (!file.valid() || read(file.get(), buffer, sizeof buffer - 1) <= 0)
        return 0;
    const long pid = std::strtol(buffer, nullptr, 10);
    // A subreaper's orphans are its children: waitpid tells ours from any other process.
    if (pid <= 1 || waitpid(pid_t(pid), nullptr, WNOHANG) != 0)
        return 0;
    return pid_t(pid);
}

// Until the app has said `word`, or `limit` has passed.
void awaitWord(int folder, const char *word, std::chrono::seconds limit)
{
    const Clock::time_point began = Clock::now();
    while (controlWords(folder).find(word) == std::string::npos && Clock::now() - began < limit
           && !StopRequest::signalled())
        std::this_thread::sleep_for(watchStep);
}

// Stays with OpenVPN until it and everything it started have ended.
void supervise(int folder)
{
    const Clock::time_point began = Clock::now();
    bool managed = false;
    bool stopWanted = false;
    std::optional<Clock::time_point> termSent;
    pid_t daemon = 0;
    while (true) {
        while (true) {
            const pid_t ended = waitpid(-1, nullptr, WNOHANG);
            if (ended > 0)
                continue;
            if (ended < 0 && errno == ECHILD)
                return;
            break;
        }
        if (daemon == 0)
            daemon = daemonOf(folder);
        const std::string words = controlWords(folder);
        managed = managed || words.find("managed") != std::string::npos;
        stopWanted = stopWanted || words.find("stop") != std::string::npos
            || StopRequest::signalled() || (!managed && Clock::now() - began > unmanagedLimit);
        if (stopWanted && daemon != 0) {
            if (!termSent) {
                kill(daemon, SIGTERM);
                termSent = Clock::now();
            } else if (Clock::now() - *termSent > termToKill) {
                kill(daemon, SIGKILL);
            }
        }
        std::this_thread::sleep_for(watchStep);
    }
}

} // namespace

uid_t caller()
{
    if (const char *asked = std::getenv("PKEXEC_UID")) {
        char *end = nullptr;
        errno = 0;
        const unsigned long uid = std::strtoul(asked, &end, 10);
        if (errno == 0 && end != asked && *end == '\0' && uid < 0xffffffffUL)
            return uid_t(uid);
    }
    return getuid();
}

bool callersFolder(const std::string &path, uid_t owner, std::string *why)
{
    struct stat info = {};
    if (lstat(path.c_str(), &info) != 0) {
        *why = "cannot look at the working folder: " + errorText(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != owner || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        *why = "the working folder is not a folder of the caller's own";
        return false;
    }
    return true;
}

int start(const AdminScript::StartRequest &request, uid_t owner)
{
    std::string why;
    if (!callersFolder(request.workDir, owner, &why)) {
        say("refused the command: " + why);
        return 2;
    }
    const std::optional<std::string> program = trustedProgram(request.program);
    if (!program) {
        say("refused the command: the OpenVPN program may be changed by others than root");
        return 2;
    }

    // The caller's files, as they are now; nothing of the caller's folder is used later.
    const Descriptor callers(
        open(request.workDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (!callers.valid() || fstat(callers.get(), &info) != 0 || info.st_uid != owner
        || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        say("refused the command: the working folder is not a folder of the caller's own");
        return 2;
    }
    const std::optional<std::string> profile =
        readCallersFile(callers.get(), "session.ovpn", owner, profileLimit, &why);
    const std::optional<std::string> password =
        profile ? readCallersFile(callers.get(), "mgmt.pw", owner, 64, &why) : std::nullopt;
    if (!profile || !password) {
        say(why);
        return 1;
    }
    if (const auto refused = ProfileGuard::refusal(QByteArray::fromStdString(*profile))) {
        say(refused->toStdString());
        return 1;
    }

    std::string folder = folderBase(owner) + "/openvpn-mirask-XXXXXX";
    if (!mkdtemp(folder.data())) {
        say("cannot make root's folder: " + errorText(errno));
        return 1;
    }
    const Descriptor own(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The caller may reach the log and the control file by name, and list nothing.
    const bool made = own.valid() && fchmod(own.get(), 0711) == 0
        && writeNewFile(own.get(), "session.ovpn", *profile, 0)
        && writeNewFile(own.get(), "mgmt.pw", *password, 0)
        && writeNewFile(own.get(), "openvpn.log", {}, owner)
        && writeNewFile(own.get(), "control", {}, owner)
        && writeNewFile(own.get(), "running", {}, 0);
    if (!made) {
        say("cannot write root's folder: " + errorText(errno));
        removeFolder(folder);
        return 1;
    }
    if (StopRequest::asked()) {
        removeFolder(folder);
        std::fputs("execution error: User canceled. (-128)\n", stderr);
        return 1;
    }

    const std::string port = std::to_string(request.port);
    const std::string config = folder + "/session.ovpn";
    const std::string passwordFile = folder + "/mgmt.pw";
    const std::string log = folder + "/openvpn.log";
    const std::string pidFile = folder + "/openvpn.pid";
    const char *const args[] = {
        program->c_str(),     "--config",          config.c_str(),  "--cd",
        folder.c_str(),       "--management",      "127.0.0.1",     port.c_str(),
        passwordFile.c_str(), "--management-hold", "--log",         log.c_str(),
        "--daemon",           "--writepid",        pidFile.c_str(), nullptr};

    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        say("cannot prepare the start: " + errorText(errno));
        removeFolder(folder);
        return 1;
    }
    std::fflush(nullptr);
    const pid_t supervisor = fork();
    if (supervisor < 0) {
        say("cannot start the supervisor: " + errorText(errno));
        removeFolder(folder);
        return 1;
    }
    if (supervisor == 0) {
        close(ready[0]);
        setsid();
        // OpenVPN's daemon becomes our child when it detaches, so we see it end.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        int status = 0;
        const pid_t first = fork();
        if (first == 0) {
            // OpenVPN says why it refuses its options on the runner's standard error.
            execve(args[0], const_cast<char *const *>(args),
                   const_cast<char *const *>(cleanEnvironment));
            _exit(127);
        }
        if (first < 0)
            status = -1;
        while (first > 0 && waitpid(first, &status, 0) < 0 && errno == EINTR) {
        }
        (void)!write(ready[1], &status, sizeof status);
        close(ready[1]);
        dup2(nothing, STDERR_FILENO);
        if (first > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            supervise(own.get());
            // The app learns from this that OpenVPN has ended.
            unlinkat(own.get(), "running", 0);
            awaitWord(own.get(), "done", logReadLimit);
        }
        removeFolder(folder);
        _exit(0);
    }

    close(ready[1]);
    int status = -1;
    ssize_t got;
    do {
        got = read(ready[0], &status, sizeof status);
    } while (got < 0 && errno == EINTR);
    close(ready[0]);
    if (got != ssize_t(sizeof status)) {
        say("the supervisor ended before OpenVPN started");
        return 1;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::printf("%s\n", folder.c_str());
        return 0;
    }
    if (status == -1)
        say("cannot start OpenVPN");
    else if (WIFSIGNALED(status))
        say("OpenVPN was ended by signal " + std::to_string(WTERMSIG(status)));
    else
        say("OpenVPN failed with exit status " + std::to_string(WEXITSTATUS(status)));
    return 1;
}

} // namespace RootStart
