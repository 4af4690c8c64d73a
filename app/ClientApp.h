#pragma once
// The client process: applies the command line and settings, sets up the engine facilities,
// loads the first scene and runs the frame loop.

#include "ClientOptions.h"

namespace ardenvale {

/// Runs the client; returns the process exit code. Start-up errors print one line to stderr and
/// return 1.
int RunClient(const ClientOptions& options);

/// Registers every framework component type with the template loader (the script host's bindings
/// and services are installed apart: bindings::InstallScriptHost).
void RegisterFrameworkComponents();

}  // namespace ardenvale
