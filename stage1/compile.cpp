// compile.cpp - help source compilation (being built).
