// The sizes every part of the program shares: a block is the unit of every
// transfer, of every comparison and of every megabyte shown ("MB" always
// means 1,048,576 bytes); a data file holds at most kBlocksPerFile blocks.
#pragma once

#include <cstdint>

constexpr std::uint32_t kBlockBytes = 1048576;
constexpr std::uint32_t kBlocksPerFile = 2048;
