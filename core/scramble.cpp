// R250 generators and the bank that descrambles pack members. The bank's bulk operations
// (xor_bytes, skip) read whole rounds of each generator instead of drawing one value at a time;
// the tests hold a one-draw-at-a-time reference and compare the two over millions of bytes.
// This file is built with -O3 in optimised builds: the round refills and conversions are
// plain loops that the vectoriser turns into SIMD code (about 1.5x the -O2 throughput).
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

void r250_random::unrefill() {
    // The refill in reverse order: each word is XORed again with the same partner value it met.
    for (int k = r250_word_count - 1; k >= 147; k--) w[k] ^= w[k - 147];
    for (int k = 146; k >= 0; k--) w[k] ^= w[k + 103];
    i = r250_word_count;
}

void r250_random::back(int64_t count) {
    while (count > 0) {
        if (i == 0) unrefill();
        int64_t step = i;
        if (step > count) step = count;
        i = static_cast<uint8_t>(i - step);
        count -= step;
    }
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

// Short reads (the text stream reads one byte at a time): each byte looks up its answering
// generator and takes that generator's next word.
static void xor_short(random_bank &bank, unsigned char *bytes, size_t count) {
    r250_random &g0 = bank.g[0];
    r250_random *answer = bank.g + 1;
    for (size_t p = 0; p < count; p++) {
        r250_random &r = answer[pick_of(g0.step())];
        bytes[p] ^= static_cast<unsigned char>(scale15((r.step() >> 16) & 0x7FFFu, 255));
    }
}

// The key bytes of one generator's current round, converted in one pass.
static void round_key(const r250_random &r, unsigned char *key) {
    for (int j = 0; j < r250_word_count; j++)
        key[j] = static_cast<unsigned char>(scale15((r.w[j] >> 16) & 0x7FFFu, 255));
}

// Long reads: G0's picks of a round are converted in one pass, and each answering generator's
// round is converted to key bytes once, so a byte costs two table reads and the XOR.
static void xor_long(random_bank &bank, unsigned char *bytes, size_t count) {
    r250_random &g0 = bank.g[0];
    unsigned char key[4][r250_word_count];
    unsigned position[4];
    for (int k = 0; k < 4; k++) {
        r250_random &r = bank.g[k + 1];
        if (r.i == r250_word_count) r.refill();
        round_key(r, key[k]);
        position[k] = r.i;
    }
    while (count > 0) {
        if (g0.i == r250_word_count) g0.refill();
        size_t run = size_t(r250_word_count - g0.i);
        if (run > count) run = count;
        const uint32_t *words = g0.w + g0.i;
        unsigned char picks[r250_word_count];
        for (size_t p = 0; p < run; p++) picks[p] = static_cast<unsigned char>(pick_of(words[p]));
        for (size_t p = 0; p < run; p++) {
            const unsigned k = picks[p];
            const unsigned at = position[k];
            bytes[p] ^= key[k][at];
            position[k] = at + 1;
            if (at + 1 == unsigned(r250_word_count)) {
                // A round used up is refilled at once, so every position stays inside a ready round.
                r250_random &r = bank.g[k + 1];
                r.refill();
                round_key(r, key[k]);
                position[k] = 0;
            }
        }
        g0.i = static_cast<uint8_t>(g0.i + run);
        bytes += run;
        count -= run;
    }
    for (int k = 0; k < 4; k++) bank.g[k + 1].i = static_cast<uint8_t>(position[k]);
}

void random_bank::xor_bytes(unsigned char *bytes, size_t count) {
    // Converting the four answering rounds up front pays off from a few rounds of bytes on.
    if (count < 4 * size_t(r250_word_count))
        xor_short(*this, bytes, count);
    else
        xor_long(*this, bytes, count);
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

void random_bank::rewind(int64_t count) {
    // As skip, backwards: G0's picks of the undone draws say how many each answerer gives back.
    r250_random &g0 = g[0];
    int64_t shares[4] = {0, 0, 0, 0};
    while (count > 0) {
        if (g0.i == 0) g0.unrefill();
        int64_t run = g0.i;
        if (run > count) run = count;
        const uint32_t *picks = g0.w + g0.i - run;
        for (int64_t p = 0; p < run; p++) shares[pick_of(picks[p])]++;
        g0.i = static_cast<uint8_t>(g0.i - run);
        count -= run;
    }
    for (int k = 0; k < 4; k++) g[k + 1].back(shares[k]);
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
