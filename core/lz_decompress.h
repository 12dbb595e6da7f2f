// Decoder of the LZ stream: a 32-bit output length S, 16 literal bytes, then items led by a
// flag bit (0: an 8-bit literal; 1: a match of a 6- or 12-bit distance and a 6- or 12-bit
// length, copied byte by byte so overlapping matches repeat bytes). Bit order as in bit_buffer.
#pragma once

#include <cstdint>

constexpr int32_t lz_max_output = 64 << 20;

// Decodes input into a new array handed to the caller through *output (free with delete[]) and
// returns S. Returns -1 with *output null for a stream that is damaged: S negative or above
// lz_max_output, input that ends early, a distance of 0 or one reaching before the output's
// start, or a match that runs past S.
int32_t lz_decompress(const uint8_t *input, int32_t input_length, uint8_t **output, int32_t *output_length);
