/* musl's <features.h>, for its libm sources: only `hidden`. */
#include "math_names.h"
