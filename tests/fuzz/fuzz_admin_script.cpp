// The administrator runner's reading of its one script form and of the one command it runs
// (parsing only: nothing runs).
// A command it accepts, escaped again as the app escapes it, gives back the script exactly.
#include "fuzz_support.h"
#include "linux/admin_runner/admin_script.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string source(reinterpret_cast<const char *>(data), size);
    std::string why;
    const std::optional<std::string> command = AdminScript::shellCommandOf(source, &why);
    if (!command) {
        Fuzz::check(!why.empty(), "a refusal without a reason");
        return 0;
    }
    Fuzz::check(!command->empty(), "an empty command");
    std::string escaped;
    for (const char c : *command) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    Fuzz::check("do shell script \"" + escaped + "\" with administrator privileges" == source,
                "the command does not give back its script");

    // The one command run as root: whatever is accepted is an OpenVPN start in a plain folder.
    const auto start = AdminScript::startOf(*command, AdminScript::openVpnPrograms(), &why);
    if (!start) {
        Fuzz::check(!why.empty(), "a refused command without a reason");
        return 0;
    }
    Fuzz::check(start->port >= 1 && start->port <= 65535, "a port out of range");
    Fuzz::check(start->workDir.starts_with('/') && start->workDir.find("/..") == std::string::npos,
                "a folder that is not plain");
    return 0;
}
