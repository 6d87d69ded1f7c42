#pragma once

class QQmlApplicationEngine;

// The entry point of the application: runs the root view PevApp in the UI engine the host
// made. It reads no configuration, argument or environment.
void runApp(QQmlApplicationEngine &engine);
