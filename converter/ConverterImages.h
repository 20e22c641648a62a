#pragma once

#include <QIcon>

#include <array>

// The window's three 16 x 16 pictures: 0 the browse buttons, 1 the start action, 2 a database (unused by
// the window).
std::array<QIcon, 3> ConverterImages();
