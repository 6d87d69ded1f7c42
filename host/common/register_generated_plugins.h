#pragma once

class QQmlApplicationEngine;

// Registers, in a fixed order, the platform services the application uses: the secure
// key-value store, browser sign-in, the address opener and the embedded web view. Browser
// sign-in shows its own window over the first window of `engine`.
void registerGeneratedPlugins(QQmlApplicationEngine &engine);
// Drops the services that hold windows or sockets, before the engine and the application
// object go.
void unregisterGeneratedPlugins();
