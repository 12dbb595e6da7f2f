// The member scrambler: hand-fixed key bytes, and the engine's round-at-a-time generators
// against the plain one-draw-at-a-time model over millions of draws, seeks and reseeds.
#include "core/scramble.h"

#include "tests/core/reference_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

const uint32_t seeds_12345[5] = {1, 2, 3, 4, 5};
// Worked out by hand from the 69069 fill and the R250 taps for seeds 1..5.
const unsigned char key_12345[8] = {0x46, 0xd0, 0x08, 0xbb, 0xfa, 0x5b, 0x45, 0xde};

TEST(Scramble, FirstKeyBytesOfSeedsOneToFiveAreFixed) {
    random_bank bank(seeds_12345);
    for (int k = 0; k < 8; k++) EXPECT_EQ(bank.next(255) & 0xFF, key_12345[k]) << "draw " << k;

    const std::vector<unsigned char> model = reference_key(seeds_12345, 8);
    EXPECT_EQ(0, memcmp(model.data(), key_12345, 8));

    random_bank bulk(seeds_12345);
    unsigned char data[8] = {};
    bulk.xor_bytes(data, 8);
    EXPECT_EQ(0, memcmp(data, key_12345, 8));
}

TEST(Scramble, MultiplyShiftScaleEqualsTheDivisionForEveryInput) {
    for (uint32_t n = 0; n <= 256; n++)
        for (uint32_t v = 0; v < 32768; v++)
            ASSERT_EQ(scale15(v, n), v * n / 32767u) << "v " << v << " n " << n;
}

TEST(Scramble, GeneratorRoundsGiveTheSameDrawsAsSingleSteps) {
    for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 0x9E3779B9u}) {
        r250_random fast;
        reference_r250 plain;
        fast.seed(seed);
        plain.seed(seed);
        for (int k = 0; k < 250 * 40 + 17; k++) {
            const uint32_t n = uint32_t(k % 300);
            ASSERT_EQ(fast.next(n), plain.next(n)) << "seed " << seed << " draw " << k;
        }
    }
}

TEST(Scramble, GeneratorsStepBackAcrossRounds) {
    for (int64_t forward : {1, 249, 250, 251, 600, 2500}) {
        for (int64_t back : {int64_t(1), int64_t(2), int64_t(250), forward / 2, forward}) {
            if (back > forward) continue;
            r250_random fast;
            fast.seed(77);
            for (int64_t k = 0; k < forward; k++) fast.step();
            fast.back(back);
            reference_r250 plain;
            plain.seed(77);
            for (int64_t k = 0; k < forward - back; k++) plain.next(1);
            for (int k = 0; k < 600; k++)
                ASSERT_EQ(fast.next(65535), plain.next(65535))
                    << forward << " on, " << back << " back, draw " << k;
        }
    }
}

// Drives the engine's bank and the model through the same mixed sequence of bulk XORs, single
// draws, skips, rewinds and reseeds, comparing every key byte.
void compare_with_model(const uint32_t seeds[5], uint32_t plan_seed, size_t total_bytes) {
    random_bank fast(seeds);
    reference_bank plain(seeds);
    std::mt19937 plan(plan_seed);
    const size_t chunk_sizes[] = {1, 2, 7, 249, 250, 251, 999, 1000, 1001, 4096, 65536};
    std::vector<unsigned char> data;
    size_t done = 0;
    int64_t drawn = 0; // draws since the last reseed
    int rewinds = 0;
    int rare_picks = 0;
    while (done < total_bytes) {
        switch (plan() % 8) {
        case 0: { // single draws of assorted scales
            for (int k = 0; k < 5; k++) {
                const uint32_t n = plan() % 1000;
                ASSERT_EQ(fast.next(n), plain.next(n));
            }
            drawn += 5;
            break;
        }
        case 1: { // a skip, long or short
            const int64_t count = plan() % 3 == 0 ? int64_t(plan() % 100000) : int64_t(plan() % 300);
            fast.skip(count);
            for (int64_t k = 0; k < count; k++) plain.next(255);
            done += size_t(count);
            drawn += count;
            break;
        }
        case 2:
            if (plan() % 16 == 0) {
                fast.reseed();
                plain.reseed();
                drawn = 0;
            } else if (plan() % 4 == 0 && drawn > 0) {
                // Back by some draws: the model replays from its seeds.
                const int64_t back =
                    plan() % 2 ? int64_t(plan() % 600) % (drawn + 1) : int64_t(plan() % (drawn + 1));
                fast.rewind(back);
                rewinds++;
                plain.reseed();
                drawn -= back;
                for (int64_t k = 0; k < drawn; k++) plain.next(1);
            }
            break;
        default: {
            const size_t size = chunk_sizes[plan() % (sizeof chunk_sizes / sizeof chunk_sizes[0])];
            data.assign(size, 0);
            for (size_t k = 0; k < size; k++) data[k] = static_cast<unsigned char>(plan());
            std::vector<unsigned char> expected = data;
            for (size_t k = 0; k < size; k++) {
                // Watch the model's picking generator for its rare value (G4 answers).
                reference_r250 peek = plain.g[0];
                if (peek.next(3) == 3) rare_picks++;
                expected[k] ^= static_cast<unsigned char>(plain.next(255));
            }
            fast.xor_bytes(data.data(), size);
            ASSERT_EQ(data, expected) << "after " << done << " bytes";
            done += size;
            drawn += int64_t(size);
        }
        }
    }
    // Millions of bytes must have crossed G4's answers too (about one in 32768).
    EXPECT_GT(rare_picks, 0);
    EXPECT_GT(rewinds, 5);
}

TEST(Scramble, BulkXorSkipRewindAndReseedFollowTheModel) {
    const uint32_t seed_sets[][5] = {
        {1, 2, 3, 4, 5},
        {0, 0, 0, 0, 0},
        {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0xDEADBEEF, 0x12345678},
    };
    uint32_t plan_seed = 11;
    for (const auto &seeds : seed_sets) compare_with_model(seeds, plan_seed++, 3u << 20);
}

TEST(Scramble, FloatingPointCongruentialGenerator) {
    lcg_random lcg;
    EXPECT_EQ(lcg.next(), std::fmod(1103515245.0 * 12345.0 + 12345.0, 2147483648.0));
    for (int k = 0; k < 1000; k++) {
        const int v = lcg.next_below(6);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 6);
    }
    lcg.set_parameters(5.0, 3.0, 16.0);
    EXPECT_EQ(lcg.x, 0.0);
    EXPECT_EQ(lcg.next(), 3.0);
    EXPECT_EQ(lcg.next(), 2.0); // (5 * 3 + 3) mod 16
    lcg.set_state(15.0);
    EXPECT_EQ(lcg.next_below(3), 3); // x = 78 mod 16 = 14, trunc(14 * 4 / 16)
}

} // namespace
