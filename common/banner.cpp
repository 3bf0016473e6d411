// banner.cpp - keeps the common library non-empty; the texts are in banner.h.
#include "common/banner.h"
