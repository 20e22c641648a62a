#pragma once

#include <QIcon>

// The programs' own 16 x 16 pictures, drawn at run time.
namespace images {
QIcon Folder(); // open, browse
QIcon Start();
QIcon Database();
QIcon NewFile();
QIcon Save();
QIcon Download();
QIcon Document(); // an HTML file
QIcon Ok();
} // namespace images
