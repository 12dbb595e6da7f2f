// The pack archive reader over hand-laid archives: the fixed key bytes, interleaved members,
// seeks of every origin against a plain array, damaged directories and truncated files.
#include "core/packfile.h"

#include "tests/core/reference_bank.h"
#include "tests/core/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

#include <climits>
#include <random>
#include <unistd.h>

namespace {

temp_dir scratch;

std::string le32(uint32_t v) {
    std::string s;
    put_le32(s, v);
    return s;
}

// One member "a" holding "hi" under seeds 1..5, byte by byte: count, name length, name, offset
// 17, size 22, the five seed words, then 'h' ^ 0x46 and 'i' ^ 0xd0.
const unsigned char hand_archive[] = {
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 'a',  0x11, 0x00, 0x00, 0x00,
    0x16, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x2e, 0xb9,
};

TEST(Packfile, HandLaidArchiveDescramblesToItsText) {
    const std::string path = scratch.write(
        "hand.pak", std::string(reinterpret_cast<const char *>(hand_archive), sizeof hand_archive));
    packfile pack;
    ASSERT_EQ(pack.open(path.c_str()), 1);
    EXPECT_EQ(pack.member_size("a"), 22);
    EXPECT_EQ(pack.total_size(), 22);
    EXPECT_EQ(pack.member_size("A"), -1); // letter case matters
    const int slot = pack.open_member("a");
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(pack.tell(slot), 20);
    char text[3] = {};
    EXPECT_EQ(pack.read(text, 2, slot), 1);
    EXPECT_STREQ(text, "hi");
    EXPECT_EQ(pack.eof(slot), 1);

    // The model's archive is the same bytes, so the model and the reader agree independently.
    const std::string model = reference_archive({{"a", "hi", {1, 2, 3, 4, 5}}});
    EXPECT_EQ(model, std::string(reinterpret_cast<const char *>(hand_archive), sizeof hand_archive));
}

std::string pattern_bytes(size_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (char &c : s) c = static_cast<char>(gen());
    return s;
}

const std::vector<reference_member> &three_members() {
    static const std::vector<reference_member> members = {
        {"one.txt", pattern_bytes(3001, 1), {1, 2, 3, 4, 5}},
        {"two.bin", pattern_bytes(777, 2), {0xFFFFFFFF, 0, 0x80000000, 7, 9}},
        {"three", pattern_bytes(12000, 3), {42, 43, 44, 45, 46}},
    };
    return members;
}

std::string three_member_pack() {
    static const std::string path = scratch.write("three.pak", reference_archive(three_members()));
    return path;
}

TEST(Packfile, InterleavedMembersReadAsEachAlone) {
    packfile pack;
    ASSERT_EQ(pack.open(three_member_pack().c_str()), 1);
    const auto &members = three_members();
    int slots[3];
    std::string got[3];
    for (int k = 0; k < 3; k++) {
        slots[k] = pack.open_member(members[k].name.c_str());
        ASSERT_EQ(slots[k], k);
    }
    bool any = true;
    while (any) {
        any = false;
        for (int k = 0; k < 3; k++) {
            if (pack.eof(slots[k])) continue;
            char c = 0;
            ASSERT_EQ(pack.read(&c, 1, slots[k]), 1);
            got[k] += c;
            any = true;
        }
    }
    for (int k = 0; k < 3; k++) EXPECT_EQ(got[k], members[k].data) << members[k].name;

    // And each alone, in one read.
    for (int k = 0; k < 3; k++) {
        packfile alone;
        ASSERT_EQ(alone.open(three_member_pack().c_str()), 1);
        const int slot = alone.open_member(members[k].name.c_str());
        std::string whole(members[k].data.size(), '\0');
        alone.read(&whole[0], int(whole.size()), slot);
        EXPECT_EQ(whole, members[k].data);
    }
}

struct seek_step {
    int origin;
    int offset;
    int read_count;
};

// The position a seek gives, clamped to the member (20 to size).
int64_t model_seek(int64_t position, int64_t size, int origin, int offset) {
    int64_t target;
    switch (origin) {
    case 0:
        target = int64_t(offset) + 20;
        break;
    case 1:
        target = size - offset;
        break;
    case 2:
        target = position + offset;
        break;
    default:
        return position;
    }
    return target < 20 ? 20 : target > size ? size : target;
}

TEST(Packfile, SeeksOfEveryOriginFollowedByReadsMatchAPlainArray) {
    const seek_step steps[] = {
        {2, 0, 10},      {2, 100, 5},      {2, -50, 7},     {0, 0, 3},       {0, 2999, 10},
        {1, 1, 4},       {1, 3001, 2},     {1, 0, 9},       {2, -3001, 1},   {3, 500, 6},
        {-1, 9, 6},      {0, 1500, 600},   {2, -600, 600},  {2, 1, 2},       {0, -40, 3},
        {2, INT_MAX, 1}, {2, INT_MIN, 4},  {1, INT_MIN, 2}, {1, INT_MAX, 2}, {0, INT_MAX, 1},
        {0, 1000, 4000}, {2, -2999, 2999}, {1, 250, 250},   {0, 249, 1},     {0, 250, 1},
    };
    const reference_member &m = three_members()[0];
    const int64_t size = 20 + int64_t(m.data.size());
    packfile pack;
    ASSERT_EQ(pack.open(three_member_pack().c_str()), 1);
    const int slot = pack.open_member(m.name.c_str());
    const int other = pack.open_member("three");
    int64_t position = 20;
    for (const seek_step &step : steps) {
        SCOPED_TRACE(testing::Message() << "seek(" << step.origin << ", " << step.offset << ")");
        EXPECT_EQ(pack.seek(step.origin, step.offset, slot), 1);
        position = model_seek(position, size, step.origin, step.offset);
        ASSERT_EQ(pack.tell(slot), position);
        // Another member's read between moves the shared file; the next read must reposition.
        char c;
        pack.read(&c, 1, other);
        std::string buffer(size_t(step.read_count), '\x55');
        ASSERT_EQ(pack.read(&buffer[0], step.read_count, slot), 1);
        const int64_t n = std::min<int64_t>(step.read_count, size - position);
        EXPECT_EQ(buffer.substr(0, size_t(n)), m.data.substr(size_t(position - 20), size_t(n)));
        EXPECT_EQ(buffer.substr(size_t(n)), std::string(size_t(step.read_count - n), '\x55'))
            << "bytes past the member's end must be left alone";
        position += n;
        ASSERT_EQ(pack.tell(slot), position);
        EXPECT_EQ(pack.eof(slot), position >= size ? 1 : 0);
    }
}

TEST(Packfile, ReadsShortenAtTheEndAndIgnoreCountsOfZeroOrBelow) {
    const std::string path = scratch.write(
        "ends.pak", reference_archive({{"empty", "", {9, 8, 7, 6, 5}}, {"abc", "abc", {1, 1, 1, 1, 1}}}));
    packfile pack;
    ASSERT_EQ(pack.open(path.c_str()), 1);
    const int empty = pack.open_member("empty");
    EXPECT_EQ(pack.tell(empty), 20);
    EXPECT_EQ(pack.eof(empty), 1);
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(pack.read(buffer, 4, empty), 1);
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_EQ(pack.tell(empty), 20);

    const int abc = pack.open_member("abc");
    for (int count : {0, -1, INT_MIN}) {
        EXPECT_EQ(pack.read(buffer, count, abc), 1);
        EXPECT_EQ(pack.tell(abc), 20);
    }
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_EQ(pack.read(buffer, 7, abc), 1);
    EXPECT_EQ(std::string(buffer, 7), "abcxxxx");
    EXPECT_EQ(pack.tell(abc), 23);
    EXPECT_EQ(pack.read(buffer, 7, abc), 1);
    EXPECT_EQ(pack.tell(abc), 23);
    EXPECT_EQ(pack.read(buffer, INT_MAX, abc), 1);
    EXPECT_EQ(pack.tell(abc), 23);
}

TEST(Packfile, SlotsDirectoryLookupAndReopening) {
    packfile pack;
    // Everything on a closed archive or a free slot is refused quietly.
    char c;
    EXPECT_EQ(pack.open_member("one.txt"), -1);
    EXPECT_EQ(pack.read(&c, 1, 0), 0);
    EXPECT_EQ(pack.seek(2, 0, 0), 0);
    EXPECT_EQ(pack.tell(0), -1);
    EXPECT_EQ(pack.eof(0), 1);
    EXPECT_EQ(pack.close_member(0), 0);
    EXPECT_EQ(pack.member_size("one.txt"), -1);

    ASSERT_EQ(pack.open(three_member_pack().c_str()), 1);
    EXPECT_EQ(pack.entry_count(), 3);
    EXPECT_EQ(pack.total_size(), 3 * 20 + 3001 + 777 + 12000);
    EXPECT_EQ(pack.member_size("two.bin"), 797);
    EXPECT_EQ(pack.open_member("TWO.BIN"), -1);
    EXPECT_EQ(pack.entry(3), nullptr);
    EXPECT_EQ(pack.entry(-1), nullptr);
    for (int slot : {-1, 8, 1000}) {
        EXPECT_EQ(pack.read(&c, 1, slot), 0);
        EXPECT_EQ(pack.tell(slot), -1);
        EXPECT_EQ(pack.eof(slot), 1);
    }

    // Eight members at once; a ninth is refused and leaves the eight alone.
    for (int k = 0; k < 8; k++) ASSERT_EQ(pack.open_member("two.bin"), k);
    EXPECT_EQ(pack.open_member("one.txt"), -1);
    for (int k = 0; k < 8; k++) EXPECT_EQ(pack.tell(k), 20);
    EXPECT_EQ(pack.close_member(5), 1);
    EXPECT_EQ(pack.close_member(5), 0);
    EXPECT_EQ(pack.tell(5), -1);
    EXPECT_EQ(pack.open_member("three"), 5);
    pack.read(&c, 1, 5);
    EXPECT_EQ(c, three_members()[2].data[0]);

    // Re-opening (even with the archive's own path text) closes every member.
    ASSERT_EQ(pack.open(pack.path_name()), 1);
    for (int k = 0; k < 8; k++) EXPECT_EQ(pack.tell(k), -1);
    EXPECT_EQ(pack.open_member("one.txt"), 0);
    EXPECT_EQ(pack.close(), 1);
    EXPECT_FALSE(pack.is_open());
    EXPECT_EQ(pack.tell(0), -1);

    const std::string none = scratch.write("none.pak", le32(0));
    ASSERT_EQ(pack.open(none.c_str()), 1);
    EXPECT_EQ(pack.entry_count(), 0);
    EXPECT_EQ(pack.open_member("one.txt"), -1);
    EXPECT_EQ(pack.open(scratch.file("missing.pak").c_str()), 0);
    EXPECT_EQ(pack.open(nullptr), 0);
}

TEST(Packfile, FirstEntryOfANameWinsAndMembersNeedNoOrder) {
    // Laid out by hand: the second "dup" lies before the first in the file, and both overlap
    // nothing else; the directory order decides.
    const std::string a = "first", b = "second!";
    std::string bytes = le32(2);
    const uint32_t directory_end = 4 + 2 * (12 + 3);
    const uint32_t b_at = directory_end, a_at = directory_end + 20 + uint32_t(b.size());
    bytes += le32(3) + "dup" + le32(a_at) + le32(20 + uint32_t(a.size()));
    bytes += le32(3) + "dup" + le32(b_at) + le32(20 + uint32_t(b.size()));
    const std::string model = reference_archive({{"x", b, {9, 9, 9, 9, 9}}, {"y", a, {8, 8, 8, 8, 8}}});
    // The model's member bytes (seed header and data) of x then y, after its own directory.
    bytes += model.substr(4 + 2 * 13);
    ASSERT_EQ(bytes.size(), a_at + 20 + a.size());
    packfile pack;
    ASSERT_EQ(pack.open(scratch.write("dup.pak", bytes).c_str()), 1);
    EXPECT_EQ(pack.member_size("dup"), int(20 + a.size()));
    const int slot = pack.open_member("dup");
    std::string got(a.size(), '\0');
    pack.read(&got[0], int(got.size()), slot);
    EXPECT_EQ(got, a);
    EXPECT_EQ(pack.eof(slot), 1);
}

std::string entry(uint32_t name_length, const std::string &name, uint32_t offset, uint32_t size) {
    return le32(name_length) + name + le32(offset) + le32(size);
}

// A damaged member fails to open on its own; the archive and its other members stay usable.
TEST(Packfile, DamagedMembersFailAloneAndTheArchiveOpens) {
    const std::string seeds(20, '\1');
    struct damaged_member {
        const char *what;
        uint32_t offset, size;
    };
    // Archive: count, entries "a" (sound, 23 bytes) and "b" (damaged), then a's bytes at 30.
    const damaged_member cases[] = {
        {"member past the end of the file", 30, 24},
        {"member offset past the end", 0xFFFFFFF0, 23},
        {"member size wraps an unsigned offset", 30, 0xFFFFFFFF},
        {"member shorter than its seed header", 30, 19},
        {"member of size 0", 30, 0},
    };
    for (const damaged_member &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes =
            le32(2) + entry(1, "a", 30, 23) + entry(1, "b", c.offset, c.size) + seeds + "abc";
        packfile pack;
        ASSERT_EQ(pack.open(scratch.write("member.pak", bytes).c_str()), 1);
        EXPECT_EQ(pack.entry_count(), 2);
        EXPECT_EQ(pack.open_member("b"), -1);
        EXPECT_EQ(pack.member_size("b"), -1);
        EXPECT_EQ(pack.total_size(), 23);
        const int slot = pack.open_member("a");
        ASSERT_GE(slot, 0);
        char text[4] = {};
        pack.read(text, 3, slot);
        EXPECT_EQ(pack.member_size("a"), 23);
        pack.close_member(slot);
    }
}

TEST(Packfile, DamagedDirectoriesFailCleanly) {
    const std::string seeds(20, '\1');
    // A sound one-member archive is count, entry (13 bytes), then the member at offset 17.
    const std::string good = le32(1) + entry(1, "a", 17, 23) + seeds + "abc";
    struct damaged_case {
        const char *what;
        std::string bytes;
    };
    const damaged_case cases[] = {
        {"empty file", ""},
        {"count cut short", std::string("\1\0", 2)},
        {"negative count", le32(0xFFFFFFFF) + good.substr(4)},
        {"count the file cannot hold", le32(0x7FFFFFFF) + good.substr(4)},
        {"two entries announced, one present", le32(2) + good.substr(4)},
        {"zero name length", le32(1) + entry(0, "", 16, 23) + seeds + "abc"},
        {"name length 0xFFFFFFFF", le32(1) + le32(0xFFFFFFFF) + "a" + le32(17) + le32(23) + seeds + "abc"},
        {"name length past the end", le32(1) + le32(5000) + "a" + le32(17) + le32(23) + seeds + "abc"},
        {"directory cut inside the name", good.substr(0, 8)},
        {"directory cut inside the size", good.substr(0, 15)},
        {"second entry damaged", le32(2) + entry(1, "a", 30, 23) + entry(0, "", 0, 0) + seeds + "abc"},
    };
    {
        packfile pack;
        ASSERT_EQ(pack.open(scratch.write("good.pak", good).c_str()), 1) << "the sound base case must open";
    }
    for (const damaged_case &c : cases) {
        SCOPED_TRACE(c.what);
        packfile pack;
        EXPECT_EQ(pack.open(scratch.write("damaged.pak", c.bytes).c_str()), 0);
        EXPECT_FALSE(pack.is_open());
        EXPECT_EQ(pack.entry_count(), 0);
        EXPECT_EQ(pack.open_member("a"), -1);
        EXPECT_EQ(pack.total_size(), 0);
        // A failed open after a good one leaves nothing of the first behind either.
        packfile reused;
        ASSERT_EQ(reused.open(scratch.file("good.pak").c_str()), 1);
        ASSERT_EQ(reused.open_member("a"), 0);
        EXPECT_EQ(reused.open(scratch.file("damaged.pak").c_str()), 0);
        EXPECT_EQ(reused.tell(0), -1);
        EXPECT_EQ(reused.entry_count(), 0);
    }
}

TEST(Packfile, FileTruncatedAfterOpenReadsZerosNotStaleBytes) {
    // Larger than stdio's buffer, so the lost part is really read from the shrunken file.
    const std::string data = pattern_bytes(40000, 9);
    const std::string path = scratch.write("shrinks.pak", reference_archive({{"m", data, {3, 1, 4, 1, 5}}}));
    packfile pack;
    ASSERT_EQ(pack.open(path.c_str()), 1);
    const int slot = pack.open_member("m");
    std::string head(1000, '\0');
    pack.read(&head[0], 1000, slot);
    EXPECT_TRUE(head == data.substr(0, 1000));

    // The file loses everything after data byte 20000 while the member is open.
    const off_t member_start = 4 + 13;
    ASSERT_EQ(truncate(path.c_str(), member_start + 20 + 20000), 0);
    std::string rest(39000, '\xAA');
    EXPECT_EQ(pack.read(&rest[0], 39000, slot), 1);
    EXPECT_EQ(pack.tell(slot), 40020);
    EXPECT_TRUE(rest.substr(0, 19000) == data.substr(1000, 19000));
    EXPECT_TRUE(rest.substr(19000) == std::string(20000, '\0')) << "missing bytes must read as zeros";

    // The bank kept in step: seeking back reads the surviving bytes right again.
    pack.seek(0, 15000, slot);
    std::string again(5000, '\0');
    pack.read(&again[0], 5000, slot);
    EXPECT_TRUE(again == data.substr(15000, 5000));
}

// Any damage to a sound archive either fails the open or leaves an archive whose every member
// reads within its bounds (the sanitizer build checks every access).
TEST(Packfile, RandomlyDamagedArchivesNeverMisbehave) {
    const std::string sound = reference_archive(three_members());
    const uint32_t extremes[] = {0,
                                 1,
                                 19,
                                 20,
                                 0x7FFFFFFF,
                                 0x80000000,
                                 0xFFFFFFFF,
                                 0xFFFFFFF0,
                                 uint32_t(sound.size()),
                                 uint32_t(sound.size() + 1)};
    std::mt19937 gen(2024);
    const size_t directory_end = 4 + 3 * 12 + 7 + 7 + 5;
    int opened = 0;
    for (int round = 0; round < 1500; round++) {
        std::string bytes = sound;
        const int damage = int(gen() % 4);
        if (damage == 0) { // a byte of the directory changed
            bytes[gen() % directory_end] = static_cast<char>(gen());
        } else if (damage == 1) { // a directory field set to an extreme value
            const size_t at = gen() % (directory_end - 3);
            const uint32_t v = extremes[gen() % (sizeof extremes / sizeof extremes[0])];
            for (int k = 0; k < 4; k++) bytes[at + size_t(k)] = static_cast<char>(v >> (8 * k));
        } else if (damage == 2) { // cut anywhere
            bytes.resize(gen() % bytes.size());
        } else { // a run of bytes anywhere changed
            const size_t at = gen() % bytes.size();
            for (size_t k = at; k < bytes.size() && k < at + 16; k++) bytes[k] = static_cast<char>(gen());
        }
        const std::string path = scratch.write("fuzz.pak", bytes);
        packfile pack;
        if (!pack.open(path.c_str())) {
            EXPECT_FALSE(pack.is_open());
            continue;
        }
        opened++;
        for (int e = 0; e < pack.entry_count(); e++) {
            const pack_entry *entry = pack.entry(e);
            ASSERT_NE(entry, nullptr);
            // The first entry of a name is the one that opens.
            bool first = true;
            for (int k = 0; k < e; k++) first &= std::strcmp(pack.entry(k)->name, entry->name) != 0;
            if (!first) continue;
            // A member that does not lie whole in the file, seed header included, never opens.
            const bool whole = entry->size >= 20u && uint64_t(entry->offset) + entry->size <= bytes.size();
            const int slot = pack.open_member(entry->name);
            if (!whole) {
                EXPECT_EQ(slot, -1);
                continue;
            }
            ASSERT_GE(slot, 0);
            const int size = pack.member_size(entry->name);
            std::vector<char> buffer(5000);
            for (int step = 0; step < 20 && !pack.eof(slot); step++) {
                if (gen() % 3 == 0) pack.seek(int(gen() % 4), int(gen() % 20000) - 10000, slot);
                pack.read(buffer.data(), int(gen() % buffer.size()), slot);
                ASSERT_GE(pack.tell(slot), 20);
                ASSERT_LE(pack.tell(slot), size);
            }
            pack.close_member(slot);
        }
    }
    EXPECT_GT(opened, 0) << "some damage leaves a readable archive (data bytes, not the directory)";
}

} // namespace
