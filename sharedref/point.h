#pragma once

#include <cstdint>
#include <iostream>

// The object of shared_coord_demo: two coordinates, shared only through a temp_ref.
class point {
public:
    point(std::int32_t first, std::int32_t second) : x(first), y(second) {}

    // Writes "Point:<x>, <y>", then an end of line.
    void print(std::ostream& out = std::cout) const;

private:
    std::int32_t x;
    std::int32_t y;
};
