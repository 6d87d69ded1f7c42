#include "common/host_main.h"

#ifdef MIRASK_INSPECTOR
#include "inspector/inspector.h"
#endif

int main(int argc, char *argv[])
{
#ifdef MIRASK_INSPECTOR
    // Test builds only: a test drives the app over a local socket that it names.
    return runHost(argc, argv, [] { Inspector::startFromEnvironment(); });
#else
    return runHost(argc, argv);
#endif
}
