// The process entry point.
#include "command/main.h"

int main(int argc, char **argv) { return velmora_main(argc, argv); }
