// Builds the Linux platform and runs the program.
int main() { return 0; }
