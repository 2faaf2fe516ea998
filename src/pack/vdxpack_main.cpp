// Entry point of vdxpack: hands the command line to the program-file writer.
int main() { return 0; }
