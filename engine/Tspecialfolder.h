#pragma once

#include <QString>

// Paths of the user's special folders by kind (0 to 29, the thirty folder kinds in alphabetical order).
class TSpecialFolder
{
public:
    TSpecialFolder() = delete;

    // The kind's folder code; raises "指定されたコードが見つかりません。" for a kind outside the table.
    static int ToCsidl(int kind);
    // Kind 1 (application data): $XDG_CONFIG_HOME when absolute, else $HOME/.config. Every other kind
    // has no folder here and yields the empty text, as does a missing home folder.
    static QString GetPath(int kind);
};
