// The rules' arithmetic must give the same bits on every machine: every
// float and double operation rounded to its own type at each step. Where
// the compiler keeps intermediates wider (x87 on 32-bit x86 without
// -msse2 -mfpmath=sse), a game would come out differently from the one
// recorded, and may even change with the optimisation level, so such a
// build is refused outright. No includes but the standard one: any layer
// of the rules may include it.
#pragma once

#include <cfloat>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "the game's rules need FLT_EVAL_METHOD 0 (on 32-bit x86 build with -msse2 -mfpmath=sse)"
#endif
