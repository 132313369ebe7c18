// Sine and cosine of our own. The witch's flight decides collisions, and the
// C library's last bit may differ between versions and machines; these give
// the same bits wherever the same code runs (only +, -, * and fixed constants).
#pragma once

#include "sim/float_env.h"

double FixedSin(double x);
double FixedCos(double x);
