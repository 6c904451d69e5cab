// Entry point: the whole program is the main loop; it ends only through
// choice 0, the end of the input or a signal.
#include "etat.h"

int main() {
    premiers::boucle();
    return 1;
}
