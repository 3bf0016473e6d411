// main.cpp - tavrelh2 (being built).
int main() { return 1; }
