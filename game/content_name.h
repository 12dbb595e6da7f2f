// The name field every content record carries: looked up by name while loading, then the
// records refer to one another by list index.
#pragma once

constexpr int content_name_size = 64; // 63 characters and the zero
