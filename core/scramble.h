// The member scrambler: R250 shift-register generators (taps 103 and 250) filled by the 69069
// congruential generator, five of them in a bank whose first generator picks which of the others
// answers. Stored archives depend on this exact sequence (the scale 3 and the divisor 32767
// included), so the numbers below are part of the file format.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int r250_word_count = 250;
constexpr int random_bank_size = 5;

// One R250 generator. Draw number i of a round (i = 0..249) is w[i] ^ w[(i + 103) % 250], with
// the words before i already replaced by their draws. One in-order pass over the table therefore
// yields the next 250 draws in place, so the words are produced a round at a time, ahead of use.
struct r250_random {
    uint32_t w[r250_word_count];
    uint8_t i = r250_word_count; // next draw in w; 250 when a new round is due

    void seed(uint32_t s);
    void refill();            // the next round of 250 draws, in place
    void unrefill();          // undoes refill: the words of the round before, all drawn
    void back(int64_t count); // undoes the last count draws (at most those since the seed)
    // One draw: the raw word.
    uint32_t step() {
        if (i == r250_word_count) refill();
        return w[i++];
    }
    // A value from 0 to n: ((x >> 16) & 0x7FFF) * n / 32767 in unsigned 32-bit arithmetic.
    uint32_t next(uint32_t n) { return ((step() >> 16) & 0x7FFFu) * n / 32767u; }
};

// v * n / 32767 for a 15-bit v and n <= 256 by one multiply and shift. 2^38 = 256 (mod 32767),
// so M = ceil(2^38 / 32767) overshoots 2^38 / 32767 by 32511 / 32767, and for every product
// below 2^23 the error stays below the 2^15 the shift leaves spare. The tests compare it with
// the division for every input.
constexpr uint64_t scale15_multiplier = ((uint64_t(1) << 38) - 256) / 32767 + 1;
inline uint32_t scale15(uint32_t v, uint32_t n) {
    return uint32_t((uint64_t(v * n) * scale15_multiplier) >> 38);
}

struct random_bank {
    r250_random g[random_bank_size];
    uint32_t s[random_bank_size]; // the seed words the bank was made from

    explicit random_bank(const uint32_t seeds[random_bank_size]);
    void reseed(); // every generator back to its seed word
    // G0 draws with scale 3 (k = 0..3, 3 only once in 32768 draws), then G(k+1) draws with scale n.
    uint32_t next(uint32_t n);
    // XORs count bytes with the low 8 bits of count draws of next(255), in order.
    void xor_bytes(unsigned char *bytes, size_t count);
    // Advances the bank by count draws (the scale of a draw does not change the state).
    void skip(int64_t count);
    // Undoes the last count draws; count must not exceed the draws since the last reseed.
    void rewind(int64_t count);
};

// A floating-point linear congruential generator (kept for completeness; nothing draws from it).
struct lcg_random {
    double a = 1103515245.0;
    double c = 12345.0;
    double m = 2147483648.0;
    double x = 12345.0;

    double next();         // x = (a * x + c) mod m: 0 up to (not including) m
    int next_below(int n); // one step, then trunc(x * (n + 1) / m): 0 to n
    void set_parameters(double a_, double c_, double m_);
    void set_state(double x_);
};
