#include "tools/fdi/commands.h"

int main(int argc, char** argv) { return varnok::fdi::RunCli(argc, argv, varnok::fdi::Console{}); }
