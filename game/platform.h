// The few services the game calls back in the platform layer. Each platform writes them once
// (platform/linux/, platform/windows/); tests link a stub from tests/support/.
#pragma once

void present_now();                 // draw the current frame and present it (loading progress)
void warp_pointer(int x, int y);    // window coordinates; only while the pointer is grabbed
void restart_game_data();           // after the loading screen has faded in: reload the chosen pack
void request_quit();                // the loop ends after the current pass
int switch_full_screen(int on);     // the display manager's result
void switch_hardware_render(int on);
void refresh_binding_keys();        // platform key codes of the eight bindings from their key_index
