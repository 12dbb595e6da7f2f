// The member scrambler: R250 shift-register generators filled by the 69069 congruential
// generator, five of them in a bank whose first generator picks which of the others answers.
// Stored archives depend on this exact sequence (the scale 3 and the divisor 32767 included).
#pragma once

#include <cstdint>

struct r250_random {
    uint32_t w[250];
    uint8_t i = 0;

    void seed(uint32_t s);
    // One step of the register; the new word.
    uint32_t step();
    // A value from 0 to n: ((x >> 16) & 0x7FFF) * n / 32767.
    uint32_t next(uint32_t n);
};

struct random_bank {
    r250_random g[5];
    uint32_t s[5];

    explicit random_bank(const uint32_t seeds[5]);
    void reseed();
    uint32_t next(uint32_t n);
    // XORs count bytes with the low 8 bits of count draws of next(255), in order.
    void xor_bytes(unsigned char *bytes, int count);
    // Advances the bank by count draws.
    void skip(int64_t count);
};

// A floating-point linear congruential generator (kept for completeness; nothing draws from it).
struct lcg_random {
    double a = 1103515245.0;
    double c = 12345.0;
    double m = 2147483648.0;
    double x = 12345.0;

    double next();
    int next_below(int n);
    void set_parameters(double a_, double c_, double m_);
    void set_state(double x_);
};
