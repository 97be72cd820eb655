#pragma once

// For the start-up benchmark: with QLN_STARTUP_PROBE set, the first window the user can see
// prints "exposed" and the peak resident memory (kB, 0 where unknown) on standard output,
// and the program ends at once; set to "libraries", it then lists the shared libraries the
// process has loaded ("library <path>" lines). Nothing happens without the variable.

namespace shell {

void installStartupProbe();

} // namespace shell
