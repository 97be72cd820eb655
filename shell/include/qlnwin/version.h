#pragma once

namespace shell {

// The program's version as the build sets it.
const char *programVersion();

} // namespace shell
