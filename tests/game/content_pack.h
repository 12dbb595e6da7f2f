// Pack fixtures for the content loaders: a pack with one text member and some packed image
// members, a stream opened on the text and moved past the block's start keyword, as the master
// loader hands it over.
#pragma once

#include "core/error_text.h"
#include "core/pack_istream.h"
#include "core/packfile.h"
#include "tests/render/image_fixtures.h"
#include "tools/pak/pack_writer.h"

#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// A packed image member from raw pixels: a palette of the opaque colours, 8-, 16- or 24-bit
// indices by the palette's size, transparent pixels as one-pixel runs.
inline std::vector<uint8_t> encode_image(int w, int h, const std::vector<uint32_t> &pixels) {
    std::vector<uint32_t> palette;
    std::map<uint32_t, uint32_t> index;
    for (uint32_t p : pixels)
        if ((p >> 24) != 0xFF && !index.count(p & 0xFFFFFF)) {
            index[p & 0xFFFFFF] = uint32_t(palette.size());
            palette.push_back(p & 0xFFFFFF);
        }
    std::string s = field(uint32_t(palette.size()), 32);
    for (uint32_t c : palette) s += field(c, 24);
    const int bits = palette.size() <= 256 ? 8 : palette.size() <= 65536 ? 16 : 24;
    for (uint32_t p : pixels) {
        if ((p >> 24) == 0xFF) {
            s += "0 " + field(0, 6);
            continue;
        }
        s += bits == 8 ? "1 0 " : bits == 16 ? "1 1 0 " : "1 1 1 ";
        s += field(index[p & 0xFFFFFF], bits);
        s += (p >> 24) ? "1 " + field(p >> 24, 8) : "0 ";
    }
    return packed_member(uint32_t(w), uint32_t(h), bits_to_bytes(s));
}

inline std::vector<uint8_t> solid_image(int w, int h, uint32_t colour = 0x00336699) {
    return encode_image(w, h, std::vector<uint32_t>(size_t(w) * h, colour));
}

struct error_text {
    char *text = nullptr;
    ~error_text() { free_error(&text); }
    std::string str() const { return text ? text : ""; }
};

class content_pack {
  public:
    // text becomes member "gamefile.txt"; its first word (the start keyword) is consumed.
    content_pack(const std::string &text,
                 const std::vector<std::pair<std::string, std::vector<uint8_t>>> &images) {
        static int serial = 0;
        path_ = "/tmp/quvane-content-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".pak";
        std::vector<pack_member> members;
        pack_member t;
        t.name = "gamefile.txt";
        t.data = pack_bytes(text);
        members.push_back(t);
        for (const auto &img : images) {
            pack_member m;
            m.name = img.first;
            m.data = img.second;
            members.push_back(m);
        }
        std::string werr;
        ok_ = write_pack(path_, members, 11, werr) && pack.open(path_.c_str()) == 1;
        stream = std::make_unique<pack_istream>(&pack);
        ok_ = ok_ && stream->open("gamefile.txt");
        char word[token_buffer_size];
        if (ok_) read_token(word, *stream);
    }
    ~content_pack() {
        stream.reset();
        pack.close();
        std::remove(path_.c_str());
    }
    bool ok() const { return ok_; }
    // The next keyword after the block, to show the loader stopped at its end word.
    std::string next_word() {
        char word[token_buffer_size];
        read_token(word, *stream);
        return word;
    }

    packfile pack;
    std::unique_ptr<pack_istream> stream;

  private:
    std::string path_;
    bool ok_ = false;
};
