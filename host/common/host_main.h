#pragma once

#include <functional>

// The host program's whole start: the web engine, the application object, the delegate and
// the main window, then the event loop. `beforeRun` lets a test build add to the start.
int runHost(int argc, char *argv[], const std::function<void()> &beforeRun = {});
