// Builds the test programs' shared precompiled header (cmake/test_pch.h).
int main() { return 0; }
