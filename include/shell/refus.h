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

// The range a feature's own check takes for its next question of modes 4 and
// 11: the reader's refusals of that question (0, a sign, a letter) name it
// too, so that every refusal of one question says the same. It holds until
// that call of the reader returns.
void plage_des_refus(std::int64_t plus_petit, std::int64_t plus_grand);

}  // namespace premiers
