// How much of a repeated test runs where it is built under the sanitizers, which slow each run
// down several times: the plain build runs every round and point, the sanitized one a sample.
#pragma once

namespace ectest {

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Of a count of rounds (at least one), how many run in this build: a third under the sanitizers.
constexpr int SampledRounds(int rounds) { return kSanitized ? (rounds + 2) / 3 : rounds; }

}  // namespace ectest
