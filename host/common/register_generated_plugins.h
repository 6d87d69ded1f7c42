#pragma once

// Registers, in a fixed order, the platform services the application uses: the secure
// key-value store, browser sign-in, the address opener and the embedded web view.
void registerGeneratedPlugins();
