#include "core/scramble.h"

#include <cmath>

void r250_random::seed(uint32_t s) {
    for (int k = 0; k < 250; k++) {
        s = s * 69069u + 1u;
        w[k] = s;
    }
    i = 0;
}

uint32_t r250_random::step() {
    const int j = i <= 146 ? i + 103 : i - 147;
    const uint32_t x = w[j] ^ w[i];
    w[i] = x;
    i = i == 249 ? 0 : i + 1;
    return x;
}

uint32_t r250_random::next(uint32_t n) { return ((step() >> 16) & 0x7FFFu) * n / 32767u; }

random_bank::random_bank(const uint32_t seeds[5]) {
    for (int k = 0; k < 5; k++) s[k] = seeds[k];
    reseed();
}

void random_bank::reseed() {
    for (int k = 0; k < 5; k++) g[k].seed(s[k]);
}

uint32_t random_bank::next(uint32_t n) {
    const uint32_t k = g[0].next(3);
    return g[k + 1].next(n);
}

void random_bank::xor_bytes(unsigned char *bytes, int count) {
    for (int k = 0; k < count; k++) bytes[k] ^= static_cast<unsigned char>(next(255));
}

void random_bank::skip(int64_t count) {
    for (int64_t k = 0; k < count; k++) next(255);
}

double lcg_random::next() {
    x = std::fmod(a * x + c, m);
    return x;
}

int lcg_random::next_below(int n) {
    next();
    return static_cast<int>(x * (n + 1) / m);
}

void lcg_random::set_parameters(double a_, double c_, double m_) {
    a = a_;
    c = c_;
    m = m_;
    x = 0;
}

void lcg_random::set_state(double x_) { x = x_; }
