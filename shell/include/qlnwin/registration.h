#pragma once

// What the program registers before its main window exists: the service contracts (SOAP
// port types and remotable types) and the classes the shell creates by name (its screens).
// Called by the program entry and by the tests; registering twice does nothing more.

namespace shell {

void registerShellClasses();

} // namespace shell
