// Entry point of vdxrts: hands the command line to the run sequence.
int main() { return 0; }
