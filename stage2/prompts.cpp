// prompts.cpp - stage-two failure prompts (being built).
#include "stage2/failures.h"
