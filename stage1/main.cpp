// main.cpp - tavrelh1 (being built).
int main() { return 1; }
