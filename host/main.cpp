#include "common/host_main.h"

#ifdef MIRASK_PROBE
#include "probe/probe.h"
#endif

int main(int argc, char *argv[])
{
#ifdef MIRASK_PROBE
    // Test builds only: a test drives the app over a local socket that it names.
    return runHost(argc, argv, [] { Probe::startFromEnvironment(); });
#else
    return runHost(argc, argv);
#endif
}
