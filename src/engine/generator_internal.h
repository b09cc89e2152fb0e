// The pieces of the generator, open for checking against their definitions
// (tests and the generator itself); the program only calls NextUniform.
#pragma once

#include <cstdint>

namespace engine {

// The two generators on their own. Each seeds itself when `seed` is negative
// or it was never seeded (16-bit: |seed| clamped to 1..31656; 32-bit: |seed|
// at least 1), then stores 1 in `seed`, then takes one step.
float NextUniform16(int16_t& seed);
float NextUniform32(int16_t& seed);

// Slot chosen by a 16-bit value v: 100 v - 0.5 truncated toward zero, kept in
// 0..99 (slot 0 takes v < 0.015, slot 99 takes v >= 0.995).
int ShuffleSlot(float v);

namespace detail {
// Pieces of the fast path of NextUniform, open for checking against the
// definitions above: the slot of a combined 16-bit value z (1..32362), equal
// to ShuffleSlot of z * 3.0899e-5 rounded to float; and the value of a
// combined 32-bit value z (1..2147483562), z * 4.656613e-10 formed in
// extended precision and rounded to float.
int SlotOfCombined16(int32_t z);
float ValueOfCombined32(int32_t z);
}  // namespace detail

}  // namespace engine
