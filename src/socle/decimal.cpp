// A big integer written in decimal, as the libraries take it and the progress
// line shows it, and read back.
#include "decimal.h"

#include <sstream>

namespace premiers {

using NTL::ZZ;

std::string texte(const ZZ& x) {
    std::ostringstream o;
    o << x;
    return o.str();
}

ZZ nombre(const std::string& s) { return NTL::conv<ZZ>(s.c_str()); }

}  // namespace premiers
