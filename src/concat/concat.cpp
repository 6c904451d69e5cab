// The concatenation menu (main-menu choice 4): splits of one number, or the
// concatenation numbers between two bounds.
#include "etat.h"

namespace premiers {

int re = 0, choix0 = 0;

int concat() { return 1; }

}  // namespace premiers
