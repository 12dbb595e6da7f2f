// R250 generators and the bank that descrambles pack members. The bank's bulk operations
// (xor_bytes, skip) read whole rounds of each generator instead of drawing one value at a time;
// the tests hold a one-draw-at-a-time reference and compare the two over millions of bytes.
#include "core/scramble.h"

#include <cmath>

static_assert(r250_word_count <= 255, "the round index must fit its 8 bits");

void r250_random::seed(uint32_t s) {
    // The first word is the seed after one step; no bits are forced.
    for (int k = 0; k < r250_word_count; k++) {
        s = s * 69069u + 1u;
        w[k] = s;
    }
    i = r250_word_count;
}

void r250_random::refill() {
    for (int k = 0; k < 147; k++) w[k] ^= w[k + 103];               // partners not yet replaced
    for (int k = 147; k < r250_word_count; k++) w[k] ^= w[k - 147]; // partners replaced already
    i = 0;
}

random_bank::random_bank(const uint32_t seeds[random_bank_size]) {
    for (int k = 0; k < random_bank_size; k++) s[k] = seeds[k];
    reseed();
}

void random_bank::reseed() {
    for (int k = 0; k < random_bank_size; k++) g[k].seed(s[k]);
}

uint32_t random_bank::next(uint32_t n) {
    const uint32_t k = g[0].next(3);
    return g[k + 1].next(n);
}

// G0's 15-bit value v picks v * 3 / 32767: 0, 1 or 2, and 3 for 32767 alone.
static inline uint32_t pick_of(uint32_t word) {
    return scale15((word >> 16) & 0x7FFFu, 3);
}

void random_bank::xor_bytes(unsigned char *bytes, size_t count) {
    r250_random &g0 = g[0];
    r250_random *answer = g + 1;
    while (count > 0) {
        if (g0.i == r250_word_count) g0.refill();
        // One run over what is left of G0's round; the answering generators refill as they go.
        size_t run = size_t(r250_word_count - g0.i);
        if (run > count) run = count;
        const uint32_t *picks = g0.w + g0.i;
        for (size_t p = 0; p < run; p++) {
            r250_random &r = answer[pick_of(picks[p])];
            if (r.i == r250_word_count) r.refill();
            bytes[p] ^= static_cast<unsigned char>(scale15((r.w[r.i++] >> 16) & 0x7FFFu, 255));
        }
        g0.i = static_cast<uint8_t>(g0.i + run);
        bytes += run;
        count -= run;
    }
}

// Moves one generator on by count draws, a round at a time.
static void advance(r250_random &r, int64_t count) {
    while (count > 0) {
        if (r.i == r250_word_count) r.refill();
        int64_t step = r250_word_count - r.i;
        if (step > count) step = count;
        r.i = static_cast<uint8_t>(r.i + step);
        count -= step;
    }
}

void random_bank::skip(int64_t count) {
    // Each generator's sequence does not depend on when it is drawn, so a run of G0's picks only
    // needs counting; then each answering generator moves on by its share.
    r250_random &g0 = g[0];
    while (count > 0) {
        if (g0.i == r250_word_count) g0.refill();
        int64_t run = r250_word_count - g0.i;
        if (run > count) run = count;
        int64_t shares[4] = {0, 0, 0, 0};
        const uint32_t *picks = g0.w + g0.i;
        for (int64_t p = 0; p < run; p++) shares[pick_of(picks[p])]++;
        for (int k = 0; k < 4; k++) advance(g[k + 1], shares[k]);
        g0.i = static_cast<uint8_t>(g0.i + run);
        count -= run;
    }
}

double lcg_random::next() {
    x = std::fmod(a * x + c, m);
    return x;
}

int lcg_random::next_below(int n) {
    next();
    return static_cast<int>(x * (double(n) + 1.0) / m);
}

void lcg_random::set_parameters(double a_, double c_, double m_) {
    a = a_;
    c = c_;
    m = m_;
    x = 0;
}

void lcg_random::set_state(double x_) {
    x = x_;
}
