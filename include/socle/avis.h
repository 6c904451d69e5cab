// The program's notices: one line on standard error beginning "Attention : ",
// written whole past the progress line, whatever feature has something to say.
#pragma once

#include <string>

namespace premiers {

// Writes "Attention : " texte and a line end on standard error, the progress
// line erased first. Once the program is ending on a signal, a reader that
// takes nothing never holds it up: the notice is then dropped.
void avis(const std::string& texte);

}  // namespace premiers
