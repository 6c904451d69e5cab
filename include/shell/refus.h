// Refused answers at a terminal: one short line on standard error saying what
// the question accepts, before the question comes again.
#pragma once

#include <cstdint>
#include <string>

namespace premiers {

// The answer just read is refused and its question is to be asked again:
// where the program meets a person (standard input, output and error all
// terminals), says so in one line, attendu naming what is accepted, such as
// "entier de 1 a 10 attendu". Through a pipe or a redirection it writes
// nothing. The reader calls it for the answers its mode refuses, a feature
// for those its own range check refuses.
void expliquer_refus(const std::string& attendu);

// A question of mode 4 whose answer must also lie from plus_petit (at least 1)
// to plus_grand: asked again until it does, each refusal, the reader's own
// (0, a sign, a letter) as the range's, naming that range. Returns the
// answer, which valeur holds too.
std::int64_t entier_entre(char* chaine, std::int64_t plus_petit, std::int64_t plus_grand);

}  // namespace premiers
