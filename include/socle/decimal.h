// A big integer in decimal, as the libraries take it and the progress line
// shows it, and back.
#pragma once

#include <NTL/ZZ.h>

#include <string>

namespace premiers {

std::string texte(const NTL::ZZ& x);
NTL::ZZ nombre(const std::string& s);

}  // namespace premiers
