// config.txt as the options write it from their defaults, byte for byte.
#pragma once

// Holds a whole settings file as one string joined from adjacent literals, each setting a # line
// followed by its keyword and value. Every piece that opens a new setting starts with a newline,
// which makes the blank line between settings, so the first has none. The key bindings form a
// tab-indented block closed by end_bindings. sizeof counts the terminating null, one more than the
// text's length.
inline const char default_config[] =
    "# Difficulty level\ndifficulty easy\n"
    "\n# Mixing frequency\nmix_freq 44100\n"
    "\n# Mixing quality\nmix_quality 16bit\n"
    "\n# Sound channels (stereo or mono mixing)\nstereo yes\n"
    "\n# Swap left and right stereo channels\nswap_stereo no\n"
    "\n# Main volume for sound mixer\nvolume 256\n"
    "\n# Screen resolution\nresolution 800x600\n"
    "\n# Smooth screen scrolling (advised for all resolution except 800x600)\nsmooth_scroll yes\n"
    "\n# Full screen rendering\nfull_screen yes\n"
    "\n# Hardware (openGL) accelerated rendering\nhardware_render yes\n"
    "\n# Keyboard settings\nstart_bindings\n"
    "\tleft 46\n\tright 47\n\tup 48\n\tdown 49\n\tfire 51\n\tpause 15\n\thud 7\n\tboss 16\n"
    "end_bindings\n"
    "\n# Particle options\nparticles +smoke+flames+debris+shockwave+projectiles\n";
