#pragma once

#include <QtGlobal>

namespace jet {

class PageFile;

// Page 0: the engine's signature and version, and a part masked with RC4.
namespace header {

// Fills a zeroed page with the header of a new, unencrypted database without password.
void Write(uchar* page, double createdDays);

// Raises unless the page is the header of an unencrypted Jet 4 database.
void Check(const uchar* page, const PageFile& file);

// RC4 with this key over data, in place (the cipher is its own inverse).
void Rc4(const uchar* key, int keyLength, uchar* data, int length);

} // namespace header
} // namespace jet
