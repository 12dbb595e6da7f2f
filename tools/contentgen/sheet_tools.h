// Sprite sheets: one rendered SVG holds every phase of a sprite side by side; slicing cuts it
// into one PNG per phase (the packs hold one image member per phase). The contact sheet lays
// every sprite of the manifest out on one page, its phases in a row, for people to look at.
#pragma once

#include <string>
#include <vector>

// The most phases one sprite of the manifest may have (the build's own check agrees).
constexpr int max_manifest_phases = 4096;

struct manifest_sprite {
    std::string name, source;
    int phases = 0;
};

// Reads the sprite manifest: one "name source phases" line per sprite, "#" starts a comment.
bool read_manifest(const std::string &path, std::vector<manifest_sprite> &out, std::string &error);
// Cuts the sheet into `phases` equal columns, written as PREFIX_0.png, PREFIX_1.png, ...
bool slice_sheet(const std::string &sheet, int phases, const std::string &prefix, std::string &error);
// Writes an SVG page showing every sprite of the manifest from the phase images in art_dir.
bool write_contact_sheet(const std::string &out, const std::string &manifest, const std::string &art_dir,
                         std::string &error);
