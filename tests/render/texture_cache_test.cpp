// The texture cache's bookkeeping through a recording table of GL calls (no context needed):
// texture sizes and byte counts, the three kinds in one entry, ageing, eviction order, a full
// table, flushes and resizes, and what each kind uploads (cleared texels around the phase, the
// red/blue swap, the alpha conversions).
#include "render/texture_cache.h"
#include "tests/render/image_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct upload {
    uint32_t texture;
    int internal_format, width, height, format;
    std::vector<uint32_t> texels;
};

// What the cache asked of GL: names are handed out from 1 up.
struct gl_record {
    uint32_t next_name = 1;
    uint32_t bound = 0;
    int enables = 0;
    std::vector<int> filters;
    std::vector<uint32_t> deleted;
    std::vector<upload> uploads;
} record;

const texture_gl_calls recording_calls = {
    [] { ++record.enables; },
    [](uint32_t *name) { *name = record.next_name++; },
    [](uint32_t name) { record.bound = name; },
    [](int filter) { record.filters.push_back(filter); },
    [](const uint32_t *name) { record.deleted.push_back(*name); },
    [](int internal_format, int width, int height, int format, const void *pixels) {
        const uint32_t *words = static_cast<const uint32_t *>(pixels);
        record.uploads.push_back({record.bound, internal_format, width, height, format,
                                  std::vector<uint32_t>(words, words + size_t(width) * height)});
    },
};

// A sprite of one opaque w x h phase filled with colour.
struct test_sprite {
    sprite s;
    test_sprite(int w, int h, uint32_t colour = 0x00204060) {
        make_sprite(s, w, h, std::vector<uint32_t>(size_t(w) * h, colour));
    }
};

class TextureCache : public ::testing::Test {
  protected:
    void SetUp() override {
        record = gl_record();
        saved_swap = swap_rgba_upload;
        swap_rgba_upload = 0;
    }
    void TearDown() override { swap_rgba_upload = saved_swap; }
    int saved_swap = 1;
};

TEST(NextPow2, SmallestPowerOfTwoNotBelow) {
    const int cases[][2] = {{-5, 1},  {0, 1},   {1, 1},     {2, 2},    {3, 4},
                            {24, 32}, {40, 64}, {128, 128}, {129, 256}};
    for (const auto &c : cases) EXPECT_EQ(next_pow2(c[0]), c[1]) << c[0];
}

TEST(SwapRedBlue, SwapsBytesZeroAndTwoOnly) {
    uint32_t words[] = {0x11223344u, 0xFF0000FFu, 0x00ABCDEFu};
    swap_red_blue(words, 2);
    EXPECT_EQ(words[0], 0x11443322u);
    EXPECT_EQ(words[1], 0xFFFF0000u);
    EXPECT_EQ(words[2], 0x00ABCDEFu); // past the count
}

TEST_F(TextureCache, PowerOfTwoTexturesAndTheirBytes) {
    texture_cache cache(&recording_calls);
    cache.resize(256, 0xC00000);
    test_sprite a(24, 40);
    texture_entry *e = cache.get_plain(&a.s, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pow2_width, 32);
    EXPECT_EQ(e->pow2_height, 64);
    EXPECT_EQ(e->byte_size(), 8192);
    EXPECT_EQ(cache.used_bytes, 8192);

    // The other two kinds land in the same entry; no second entry is taken.
    EXPECT_EQ(cache.get_standard_alpha(&a.s, 0), e);
    EXPECT_EQ(cache.used_bytes, 8192 + 8192);
    EXPECT_EQ(cache.get_alpha_only(&a.s, 0, 128), e);
    EXPECT_EQ(e->byte_size(), 8192 + 8192 + 2048);
    EXPECT_EQ(cache.used_bytes, 8192 + 8192 + 2048);
    EXPECT_EQ(cache.find_free(), 1);
    EXPECT_NE(e->plain_texture, e->standard_alpha_texture);
    EXPECT_NE(e->plain_texture, no_texture);
    EXPECT_NE(e->alpha_only_texture, no_texture);
    ASSERT_EQ(record.uploads.size(), 3u);
    for (const upload &u : record.uploads) {
        EXPECT_EQ(u.width, 32);
        EXPECT_EQ(u.height, 64);
    }
    EXPECT_EQ(record.filters, std::vector<int>(3, gl_filter_linear));

    // A second request of a kind it holds makes nothing.
    EXPECT_EQ(cache.get_plain(&a.s, 0), e);
    EXPECT_EQ(record.uploads.size(), 3u);
}

TEST_F(TextureCache, AlphaOnlyKeepsTheExtraItWasMadeWith) {
    texture_cache cache(&recording_calls);
    cache.resize(4, 0xC00000);
    test_sprite a(2, 2, 0x10000000); // inverted alpha 0x10
    ASSERT_NE(cache.get_alpha_only(&a.s, 0, 128), nullptr);
    ASSERT_NE(cache.get_alpha_only(&a.s, 0, 64), nullptr); // a shadow after a tint
    ASSERT_EQ(record.uploads.size(), 1u);
    EXPECT_EQ(record.uploads[0].texels[0] >> 24, 0x90u);
}

TEST_F(TextureCache, AnEntryIsFreedOnItsTwoHundredthAgeing) {
    texture_cache cache(&recording_calls);
    cache.resize(256, 0xC00000);
    test_sprite a(8, 8), b(8, 8);
    texture_entry *ea = cache.get_plain(&a.s, 0);
    ASSERT_NE(ea, nullptr);
    const uint32_t name_a = ea->plain_texture;
    ASSERT_NE(cache.get_plain(&b.s, 0), nullptr);
    for (int frame = 1; frame < 200; ++frame) {
        cache.age_entries();
        if (frame == 150) cache.get_plain(&b.s, 0); // b asked for again: its count starts over
    }
    EXPECT_EQ(cache.find(&a.s, 0), 0) << "199 ageings keep it";
    EXPECT_TRUE(record.deleted.empty());
    cache.age_entries();
    EXPECT_EQ(cache.find(&a.s, 0), -1);
    EXPECT_EQ(record.deleted, std::vector<uint32_t>{name_a});
    EXPECT_EQ(cache.find(&b.s, 0), 1);
    EXPECT_EQ(cache.used_bytes, 8 * 8 * 4);
    for (int frame = 0; frame < 150; ++frame) cache.age_entries();
    EXPECT_EQ(cache.find(&b.s, 0), -1);
    EXPECT_EQ(cache.used_bytes, 0);
}

TEST_F(TextureCache, ShortageEvictsTheOldestFirstInTableOrder) {
    texture_cache cache(&recording_calls);
    const int64_t one = 16 * 16 * 4;
    cache.resize(256, 3 * one); // room for exactly three
    test_sprite a(16, 16), b(16, 16), c(16, 16), d(16, 16), e(16, 16);
    cache.get_plain(&a.s, 0);
    const uint32_t name_b = cache.get_plain(&b.s, 0)->plain_texture;
    const uint32_t name_c = cache.get_plain(&c.s, 0)->plain_texture;
    cache.age_entries();
    cache.age_entries();
    cache.get_plain(&a.s, 0);
    for (int k = 0; k < 7; ++k) cache.age_entries(); // ages 7, 9, 9
    ASSERT_EQ(cache.entries[0].age, 7);
    ASSERT_EQ(cache.entries[1].age, 9);
    ASSERT_EQ(cache.entries[2].age, 9);

    ASSERT_NE(cache.get_plain(&d.s, 0), nullptr);
    EXPECT_EQ(record.deleted, std::vector<uint32_t>{name_b});
    EXPECT_EQ(cache.find(&d.s, 0), 1) << "the freed entry is reused";
    ASSERT_NE(cache.get_plain(&e.s, 0), nullptr);
    EXPECT_EQ(record.deleted, (std::vector<uint32_t>{name_b, name_c}));
    EXPECT_EQ(cache.find(&a.s, 0), 0);
    EXPECT_EQ(cache.used_bytes, 3 * one);
}

TEST_F(TextureCache, OverBudgetWhenNothingElseCanGo) {
    texture_cache cache(&recording_calls);
    cache.resize(4, 100);
    test_sprite big(32, 32);
    ASSERT_NE(cache.get_plain(&big.s, 0), nullptr);
    EXPECT_EQ(cache.used_bytes, 4096);
    // Its second kind is made without making room, and nothing else exists to evict.
    ASSERT_NE(cache.get_standard_alpha(&big.s, 0), nullptr);
    EXPECT_EQ(cache.used_bytes, 8192);
    EXPECT_TRUE(record.deleted.empty());
}

TEST_F(TextureCache, AFullTableGivesNoneEvenWithBytesToSpare) {
    texture_cache cache(&recording_calls);
    cache.resize(2, 0xC00000);
    test_sprite a(4, 4), b(4, 4), c(4, 4);
    ASSERT_NE(cache.get_plain(&a.s, 0), nullptr);
    EXPECT_EQ(cache.get_plain(&a.s, 0), cache.get_plain(&a.s, 0)) << "a repeat takes no entry";
    ASSERT_NE(cache.get_plain(&b.s, 0), nullptr);
    EXPECT_EQ(cache.get_plain(&c.s, 0), nullptr);
    EXPECT_EQ(record.uploads.size(), 2u);
    EXPECT_TRUE(record.deleted.empty());
}

TEST_F(TextureCache, KeysArePhaseAndSpriteAndBadPhasesGetNothing) {
    texture_cache cache(&recording_calls);
    cache.resize(8, 0xC00000);
    test_sprite a(4, 4);
    ASSERT_EQ(a.s.allocate_phases(2), 1);
    make_phase(a.s.phases[0], 4, 4, std::vector<uint32_t>(16, 0));
    make_phase(a.s.phases[1], 2, 8, std::vector<uint32_t>(16, 0));
    texture_entry *p0 = cache.get_plain(&a.s, 0);
    texture_entry *p1 = cache.get_plain(&a.s, 1);
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    EXPECT_NE(p0, p1);
    EXPECT_EQ(p1->pow2_width, 2);
    EXPECT_EQ(p1->pow2_height, 8);
    EXPECT_EQ(cache.get_plain(&a.s, 2), nullptr);
    EXPECT_EQ(cache.get_plain(&a.s, -1), nullptr);
    EXPECT_EQ(cache.get_plain(nullptr, 0), nullptr);
    EXPECT_EQ(record.uploads.size(), 2u);
}

TEST_F(TextureCache, FlushAndResizeDeleteEveryTextureOnce) {
    texture_cache cache(&recording_calls);
    cache.resize(8, 0xC00000);
    test_sprite a(4, 4), b(4, 4);
    cache.get_plain(&a.s, 0);
    cache.get_alpha_only(&a.s, 0, 0);
    cache.get_standard_alpha(&b.s, 0);
    cache.free_all();
    EXPECT_EQ(record.deleted.size(), 3u);
    EXPECT_EQ(cache.used_bytes, 0);
    EXPECT_EQ(cache.find_free(), 0);
    EXPECT_EQ(cache.entry_count, 8);

    cache.get_plain(&a.s, 0);
    cache.get_plain(&b.s, 0);
    cache.resize(3, 1000);
    EXPECT_EQ(record.deleted.size(), 5u);
    EXPECT_EQ(cache.entry_count, 3);
    EXPECT_EQ(cache.byte_budget, 1000);
    EXPECT_EQ(cache.used_bytes, 0);
    cache.get_plain(&a.s, 0);
    cache.free_entries();
    EXPECT_EQ(record.deleted.size(), 6u);
    EXPECT_EQ(cache.entries, nullptr);
    EXPECT_EQ(cache.get_plain(&a.s, 0), nullptr) << "no table, no entry";
}

TEST_F(TextureCache, APhaseThatChangedSizeUnderItsKeyIsMadeAgain) {
    texture_cache cache(&recording_calls);
    cache.resize(4, 0xC00000);
    test_sprite a(4, 4);
    const uint32_t first = cache.get_plain(&a.s, 0)->plain_texture;
    // Content reloaded into the same sprite record without a flush.
    make_phase(a.s.phases[0], 20, 3, std::vector<uint32_t>(60, 0));
    texture_entry *e = cache.get_standard_alpha(&a.s, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(record.deleted, std::vector<uint32_t>{first});
    EXPECT_EQ(e->pow2_width, 32);
    EXPECT_EQ(e->pow2_height, 4);
    EXPECT_EQ(e->plain_texture, no_texture);
    EXPECT_EQ(cache.used_bytes, 32 * 4 * 4);
    EXPECT_EQ(record.uploads.back().width, 32);
}

// Every kind's upload: the phase at the texture origin, the texels around it cleared to what
// shows nothing in that kind's blend, transparent texels coloured like a neighbour (t takes b's
// colour from its left, the last column a's from below left), the colour words in the order the
// flag asks for.
TEST_F(TextureCache, UploadsOfEachKind) {
    const uint32_t a = 0x00102030, b = 0x80405060, t = transparent_pixel;
    // 3 x 2 phase: opaque, half, transparent / half, opaque, opaque
    const std::vector<uint32_t> phase = {a, b, t, b, a, a};
    struct row {
        const char *what;
        int swap;
        texture_kind kind;
        int extra;
        int internal_format, format;
        uint32_t a, b, t, clear;
    } rows[] = {
        {"plain BGRA", 0, texture_plain, 0, gl_internal_rgba8, gl_format_bgra, a, b, 0xFF405060, 0xFF102030},
        {"plain swapped", 1, texture_plain, 0, gl_internal_rgba8, gl_format_rgba, 0x00302010, 0x80605040,
         0xFF605040, 0xFF302010},
        {"standard alpha", 0, texture_standard_alpha, 0, gl_internal_rgba8, gl_format_bgra, 0xFF102030,
         0x7F405060, 0x00405060, 0x00102030},
        {"standard alpha swapped", 1, texture_standard_alpha, 0, gl_internal_rgba8, gl_format_rgba,
         0xFF302010, 0x7F605040, 0x00605040, 0x00302010},
        {"alpha only, extra 128", 0, texture_alpha_only, 128, gl_internal_alpha8, gl_format_rgba, 0x80102030,
         0xFF405060, 0xFF000000, 0xFF000000},
        {"alpha only ignores the swap", 1, texture_alpha_only, 100, gl_internal_alpha8, gl_format_rgba,
         0x64102030, 0xE4405060, 0xFF000000, 0xFF000000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        record = gl_record();
        swap_rgba_upload = r.swap;
        texture_cache cache(&recording_calls);
        cache.resize(4, 0xC00000);
        // A larger phase first leaves its words in the cache's scratch.
        test_sprite big(8, 8, 0x00FFFFFF);
        cache.get_plain(&big.s, 0);
        sprite s;
        make_sprite(s, 3, 2, phase);
        ASSERT_NE(r.kind == texture_plain            ? cache.get_plain(&s, 0)
                  : r.kind == texture_standard_alpha ? cache.get_standard_alpha(&s, 0)
                                                     : cache.get_alpha_only(&s, 0, r.extra),
                  nullptr);
        ASSERT_EQ(record.uploads.size(), 2u);
        const upload &u = record.uploads[1];
        EXPECT_EQ(u.internal_format, r.internal_format);
        EXPECT_EQ(u.format, r.format);
        ASSERT_EQ(u.width, 4);
        ASSERT_EQ(u.height, 2);
        const std::vector<uint32_t> expect = {r.a, r.b, r.t, r.clear, r.b, r.a, r.a, r.clear};
        for (size_t i = 0; i < expect.size(); ++i) {
            // The alpha-only texture keeps only its alpha byte.
            const uint32_t got = r.kind == texture_alpha_only ? u.texels[i] >> 24 : u.texels[i];
            const uint32_t want = r.kind == texture_alpha_only ? expect[i] >> 24 : expect[i];
            EXPECT_EQ(got, want) << "texel " << i;
        }
    }
}

// Around a 5 x 3 phase in its 8 x 4 texture: the texels next to the phase are transparent in its
// edge colour, those further out transparent black.
TEST_F(TextureCache, TexelsAroundThePhaseAreTransparent) {
    texture_cache cache(&recording_calls);
    cache.resize(4, 0xC00000);
    test_sprite odd(5, 3, 0x00ABCDEF);
    ASSERT_NE(cache.get_plain(&odd.s, 0), nullptr);
    const upload &u = record.uploads[0];
    ASSERT_EQ(u.width, 8);
    ASSERT_EQ(u.height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t want = x < 5 && y < 3 ? 0x00ABCDEFu : x < 6 && y < 4 ? 0xFFABCDEFu : 0xFF000000u;
            EXPECT_EQ(u.texels[size_t(y) * 8 + x], want) << x << "," << y;
        }
}

} // namespace
