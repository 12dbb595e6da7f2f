// Sprite sheets: one rendered SVG holds every phase of a sprite side by side; slicing cuts it
// into one PNG per phase (the packs hold one image member per phase). The contact sheet lays
// every sprite of the manifest out on one page, its phases in a row, for people to look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The most phases one sprite of the manifest may have (the build's own check agrees).
constexpr int max_manifest_phases = 4096;
// The most pixels a side rsvg-convert draws.
constexpr int64_t max_drawn_side = 32767;

struct manifest_sprite {
    std::string name, source;
    int phases = 0;
    int line = 0; // of the manifest
};

// Reads the sprite manifest: one "name source phases" line per sprite, "#" starts a comment.
bool read_manifest(const std::string &path, std::vector<manifest_sprite> &out, std::string &error);
// "MANIFEST:LINE" of the sprite's line, or "" when the manifest does not read or lacks the sprite:
// where a message about the sprite's sheet points the author.
std::string sprite_place(const std::string &manifest, const std::string &name);

// Whether a sheet of width x height pixels cut into `phases` is a sprite the game loads and the
// build draws: every phase one image the game loads (core/bitmap.h), the sheet within what
// rsvg-convert draws, and its pixels no more than a sprite keeps in the game (game/sprite.h), so
// that the work of drawing it is bounded before it is done. False with the reason.
bool check_sheet_size(int64_t width, int64_t height, int phases, std::string &why);
// The message of a sheet whose width does not divide by its phase count.
std::string uneven_phases(int64_t width, int phases);

// Checks a sprite's drawing before rsvg-convert renders it as the sprite's sheet: its markup as
// tools/contentgen/drawing.h reads it, the size it declares against check_sheet_size (a drawing
// the game can not load is refused at once, whatever rendering it would cost), its width against
// the phase count where it is whole pixels, and every file it names. Writes DEPFILE, the make
// rule of TARGET on the drawing and those files. Messages name the drawing and its line, or
// `place` for the phase count.
bool check_sprite_drawing(const std::string &svg, int phases, const std::string &depfile,
                          const std::string &target, const std::string &place, std::string &error);

// Cuts the sheet into `phases` equal columns, written as PREFIX_0.png, PREFIX_1.png, ... Refused,
// before a phase is written, when the sheet's size fails check_sheet_size, when its width does not
// divide by the phase count, or when its phases keep more in the game than a sprite may (the game
// counts what a phase keeps from its pixels: its opaque runs and its mask). Messages begin with
// `place` ("MANIFEST:LINE", the sprite's line) when it is given, else with the sheet's path.
bool slice_sheet(const std::string &sheet, int phases, const std::string &prefix, const std::string &place,
                 std::string &error);
// Writes an SVG page showing every sprite of the manifest from the phase images in art_dir.
bool write_contact_sheet(const std::string &out, const std::string &manifest, const std::string &art_dir,
                         std::string &error);
