/*
 * Hands the process arguments to the app's run function and returns its exit code as the process's
 * own.
 */
#include "app.h"

int main(int argc, char** argv) { return nuvra::app::run(argc, argv); }
