// Entry point of vdxrts: hands the command line to the run sequence.
#include "startup/run_sequence.h"

int main(int argc, char** argv) { return vdx::RunVdxrts(argc, argv); }
