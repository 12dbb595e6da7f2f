// A plain, one-draw-at-a-time model of the member scrambler, written straight from the format's
// description, against which the engine's round-at-a-time generators are compared.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct reference_r250 {
    uint32_t w[250];
    int i = 0;

    void seed(uint32_t s) {
        for (int k = 0; k < 250; k++) {
            s = s * 69069u + 1u;
            w[k] = s;
        }
        i = 0;
    }
    uint32_t next(uint32_t n) {
        const int j = i <= 146 ? i + 103 : i - 147;
        const uint32_t x = w[j] ^ w[i];
        w[i] = x;
        i = i == 249 ? 0 : i + 1;
        return ((x >> 16) & 0x7FFFu) * n / 32767u;
    }
};

struct reference_bank {
    reference_r250 g[5];
    uint32_t s[5];

    explicit reference_bank(const uint32_t seeds[5]) {
        memcpy(s, seeds, sizeof s);
        reseed();
    }
    void reseed() {
        for (int k = 0; k < 5; k++) g[k].seed(s[k]);
    }
    uint32_t next(uint32_t n) {
        const uint32_t k = g[0].next(3);
        return g[k + 1].next(n);
    }
};

// The first count key bytes of a member with these seed words.
inline std::vector<unsigned char> reference_key(const uint32_t seeds[5], size_t count) {
    reference_bank bank(seeds);
    std::vector<unsigned char> key(count);
    for (size_t k = 0; k < count; k++) key[k] = static_cast<unsigned char>(bank.next(255));
    return key;
}

// Archive bytes laid out by hand from the format (count, directory, members), scrambled by the
// reference model, so that reader tests do not depend on the engine's own writer.
struct reference_member {
    std::string name;
    std::string data;
    uint32_t seeds[5];
};

inline void put_le32(std::string &out, uint32_t v) {
    for (int k = 0; k < 4; k++) out.push_back(static_cast<char>(v >> (8 * k)));
}

inline std::string reference_archive(const std::vector<reference_member> &members) {
    std::string out;
    put_le32(out, uint32_t(members.size()));
    size_t offset = 4;
    for (const reference_member &m : members) offset += 12 + m.name.size();
    for (const reference_member &m : members) {
        put_le32(out, uint32_t(m.name.size()));
        out += m.name;
        put_le32(out, uint32_t(offset));
        put_le32(out, uint32_t(20 + m.data.size()));
        offset += 20 + m.data.size();
    }
    for (const reference_member &m : members) {
        for (uint32_t s : m.seeds) put_le32(out, s);
        const std::vector<unsigned char> key = reference_key(m.seeds, m.data.size());
        for (size_t k = 0; k < m.data.size(); k++) out.push_back(static_cast<char>(m.data[k] ^ key[k]));
    }
    return out;
}
