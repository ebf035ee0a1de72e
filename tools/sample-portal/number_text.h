#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tdwl::portal {

// Numbers as the portal writes them.
// 1051240 -> "10,512.40". Negative amounts get a leading '-'.
std::string Amount(std::int64_t hundredths);
// 245118300 -> "245,118,300".
std::string Count(std::int64_t n);
// +35 -> "+0.35", -35 -> "-0.35", 0 -> "0.00".
std::string SignedAmount(std::int64_t hundredths);
// The amount in a value text such as "7,012.40" or "-0.35", in hundredths; 0 when it holds none.
std::int64_t ParseHundredths(std::string_view text);

}  // namespace tdwl::portal
