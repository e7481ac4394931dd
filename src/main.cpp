// The program's entry point: runs the application; the exit code is the one the application asked for.
#include "shell/startup/run.h"

int main() { return tabulon::shell::main_entry(); }
