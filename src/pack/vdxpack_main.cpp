// Entry point of vdxpack: hands the command line to the program-file writer.
#include "pack/pack.h"

int main(int argc, char** argv) { return vdx::RunVdxpack(argc, argv); }
