// The desktop shell: process entry, windows and the commands of the shell itself.
#pragma once

namespace nuvra::app {

// Runs the application; returns the process exit code.
int run(int argc, char** argv);

}  // namespace nuvra::app
