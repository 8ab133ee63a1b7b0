#pragma once

// The application's entry point, called by the host program with its command line.
// Returns the process exit code.
__attribute__((visibility("default"))) int kalvoroAppMain(int argc, char** argv);
