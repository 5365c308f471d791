// The registration list: each folder's declarations, in the order their
// routines are registered after the nine original ones (which keep their
// places 1..9) and their factor kinds are looked up. A new model adds the
// line of its declare.h. No include guard: init.cpp reads it several times.
#include "shocks/declare.h"
#include "models/ou/declare.h"
#include "models/cir/declare.h"
#include "models/gbm/declare.h"
#include "models/g2/declare.h"
#include "models/heston/declare.h"
#include "models/bk/declare.h"
#include "models/credit/declare.h"
#include "scenario/declare.h"
#include "diagnostics/declare.h"
