// Stands in for /usr/bin/osascript on Linux, for one script only: the app's
// `-e 'do shell script "<OpenVPN start>" with administrator privileges'`. It starts that
// OpenVPN as root and nothing else: the program must be one of the known OpenVPN programs,
// the options the app's fixed ones, and the working folder the caller's own; root then reads
// only copies it made itself (see root_start.h), and runs OpenVPN with an argument vector,
// never through a shell. Unless already root, it has pkexec start this same program as root,
// so that polkit's prompt can name Mirask (the installed action matches this program's path);
// every check runs before that prompt and again as root. Exit codes follow osascript: 0 done,
// 1 failed or cancelled (with "-128" when no administrator's password was given), and 2 for a
// call it refuses.

#include "admin_script.h"
#include "elevation.h"
#include "root_start.h"
#include "say.h"
#include "stop_request.h"

#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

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
    StopRequest::watch();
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
    const std::optional<AdminScript::StartRequest> request =
        AdminScript::startOf(*command, AdminScript::openVpnPrograms(), &why);
    if (!request) {
        say("refused the command: " + why);
        return 2;
    }

    if (geteuid() == 0)
        return RootStart::start(*request, RootStart::caller());

    if (!RootStart::callersFolder(request->workDir, getuid(), &why)) {
        say("refused the command: " + why);
        return 2;
    }
    const std::string self = ownPath();
    if (self.empty()) {
        say("could not find this program's own path");
        return 1;
    }
    return Elevation::run(self, argv[2]);
}
