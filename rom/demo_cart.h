#pragma once
// The bundled demo cartridge, carried inside the program.
#include <cstddef>
#include <cstdint>

extern const uint8_t rova_demo_cart[];
extern const size_t rova_demo_cart_size;

// Its file name on a new console's pen drive.
constexpr const char* ROVA_DEMO_CART_NAME = "ROVA Demo.bin";
