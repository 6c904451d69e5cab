// The program's short names for fixed-width integers, one meaning each:
// u64 is the standard 64-bit unsigned type, u128 the compiler's for products.
#pragma once

#include <cstdint>

namespace premiers {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

}  // namespace premiers
