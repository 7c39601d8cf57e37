// What tests and tools may reach in the machine beyond platform/host.h: no
// host needs these to show the intro.
#pragma once

// Refuses the intro's one allocation in the next run (for a host that
// tests that way out); RunMachine's reset clears it.
extern bool machineAllocationFails;
